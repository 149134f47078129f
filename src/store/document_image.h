// A stored document image (format 2, layout in document_layout.h) read in
// place behind the store's reading interface. Opening checks the header,
// the metadata and the block index; a line decodes its block (an
// independent zstd frame of at most 16 KB) into a small cache, so a screen
// costs one or two blocks.
//
// The image is trusted for meaning, never for memory safety: no field,
// offset or count can make the reader read outside the image, allocate
// beyond what the image can expand to, loop or crash. What opening cannot
// see (a block that does not decode, a line record that does not parse, runs
// that break the rules) gives an empty line or a line without its runs, and
// is told by Fault().
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/document.h"

struct ZSTD_DCtx_s;
struct ZSTD_DDict_s;

namespace quire::store {

// The header's fields, as read.
struct DocumentHeader {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint32_t flags = 0;
  uint64_t header_size = 0;
  uint32_t block_plain_max = 0;
  uint64_t image_size = 0;
  uint64_t line_count = 0;
  uint64_t plain_total = 0;
  uint64_t metadata_offset = 0, metadata_stored = 0, metadata_plain = 0;
  uint64_t dictionary_offset = 0, dictionary_size = 0;
  uint64_t index_offset = 0, index_size = 0;
  uint64_t block_count = 0;
  uint64_t blocks_offset = 0;
};

// One block of the index, with where it lies in the image and in the line stream.
struct BlockEntry {
  uint64_t stored_offset = 0;  // from the start of the image
  uint64_t stored_size = 0;
  uint64_t plain_offset = 0;   // in the line stream
  uint64_t plain_size = 0;
  uint64_t first_line = 0;     // the line whose record holds the block's first byte
  uint64_t skip = 0;           // bytes of that record begun in an earlier block
};

// Whether the bytes begin as a document image (the magic), whatever follows.
bool IsDocumentImage(std::span<const uint8_t> image);

// Reads and checks the header against the image's size; false with *error.
bool ReadDocumentHeader(std::span<const uint8_t> image, DocumentHeader* h, std::string* error);

// Reads and checks the block index; false with *error.
bool ReadBlockIndex(std::span<const uint8_t> image, const DocumentHeader& h,
                    std::vector<BlockEntry>* blocks, std::string* error);

class DocumentImage final : public DocumentStore {
 public:
  // The image stays where it is and must outlive the reader. nullptr, with
  // *error, for an image that is refused.
  static std::unique_ptr<DocumentImage> Open(std::span<const uint8_t> image, std::string* error);
  ~DocumentImage() override;
  DocumentImage(const DocumentImage&) = delete;
  DocumentImage& operator=(const DocumentImage&) = delete;

  uint64_t LineCount() const override { return header_.line_count; }
  LineView Line(uint64_t n) override;
  std::string_view Title() const override { return title_; }
  uint64_t InfoLineCount() const override { return info_lines_.size(); }
  std::string_view InfoLine(uint64_t k) const override;
  uint64_t SectionCount() const override { return sections_.size(); }
  SectionView SectionAt(uint64_t k) const override;
  uint64_t LinkCount() const override { return links_.size(); }
  std::string_view LinkTarget(uint64_t k) const override;

  const DocumentHeader& header() const { return header_; }
  const std::vector<BlockEntry>& blocks() const { return blocks_; }

  // Decodes block b into *plain (its plain_size bytes); false when it does
  // not decode to exactly that. Goes past the cache.
  bool DecodeBlock(uint64_t b, std::string* plain);

  // The first fault met reading lines, or empty.
  const std::string& Fault() const { return fault_; }
  // Blocks decoded so far (the cache's misses), for the tests and benchmarks.
  uint64_t BlocksDecoded() const { return blocks_decoded_; }

 private:
  struct CachedBlock {
    uint64_t block = UINT64_MAX;
    uint64_t last_use = 0;
    bool good = false;
    std::string plain;
    uint64_t first_start_line = 0;    // the line of starts[0]
    std::vector<uint32_t> starts;     // where each record that begins here begins
    bool whole = false;               // the last of them ends at the block's end
  };
  static constexpr size_t kCacheSize = 8;

  explicit DocumentImage(std::span<const uint8_t> image);
  bool ReadMetadata(std::string* error);
  bool CheckLastBlock(std::string* error);
  CachedBlock& Cached(uint64_t b);
  uint64_t BlockOfLine(uint64_t n) const;
  void NoteFault(std::string message);
  // Parses line n's record, which begins at `at` of block b, when the record
  // runs on into the blocks after it.
  LineView SpanningLine(uint64_t n, uint64_t b, uint64_t at);

  std::span<const uint8_t> image_;
  DocumentHeader header_;
  std::vector<BlockEntry> blocks_;
  std::string metadata_;
  std::string_view title_;
  std::vector<std::string_view> info_lines_;
  std::vector<SectionView> sections_;
  std::vector<std::string_view> links_;

  ZSTD_DCtx_s* dctx_ = nullptr;
  ZSTD_DDict_s* ddict_ = nullptr;
  std::vector<CachedBlock> cache_;
  uint64_t use_clock_ = 0;
  uint64_t blocks_decoded_ = 0;

  std::vector<StyleRun> runs_;       // the runs of the line last handed out
  uint64_t assembled_line_ = 0;      // the spanning line held in assembled_
  std::string assembled_;
  std::vector<StyleRun> assembled_runs_;
  std::string fault_;
};

}  // namespace quire::store
