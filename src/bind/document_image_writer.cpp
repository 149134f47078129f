// Writing a document image: the line stream cut into blocks, each block
// compressed on its own (with a dictionary trained on the document when that
// makes the image smaller), then header, metadata and index around them.
#include "bind/document_image_writer.h"

#include <zdict.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

namespace quire::bind {
namespace {

namespace doc = store::doc;

constexpr size_t kDictionaryBlocks = 8;

struct PlainBlock {
  std::string bytes;
  uint64_t first_line = 0;
  uint64_t skip = 0;
};

// Cuts the line stream into blocks of at most `limit` bytes. A record that
// fits a block is never split: it starts a new block when the current one
// has no room for it. A longer record fills the current block and runs on.
class BlockCutter {
 public:
  explicit BlockCutter(size_t limit) : limit_(limit) {}

  void Add(const std::string& record, uint64_t line) {
    if (!current_.bytes.empty() && current_.bytes.size() + record.size() > limit_ &&
        record.size() <= limit_)
      Flush();
    size_t at = 0;
    while (at < record.size()) {
      if (current_.bytes.size() == limit_) Flush();
      if (current_.bytes.empty()) {
        current_.first_line = line;
        current_.skip = at == 0 ? 0 : std::min(record.size() - at, limit_);
      }
      const size_t take = std::min(limit_ - current_.bytes.size(), record.size() - at);
      current_.bytes.append(record, at, take);
      at += take;
    }
  }

  std::vector<PlainBlock> Finish() {
    if (!current_.bytes.empty()) Flush();
    return std::move(blocks_);
  }

 private:
  void Flush() {
    blocks_.push_back(std::move(current_));
    current_ = PlainBlock{};
  }

  size_t limit_;
  PlainBlock current_;
  std::vector<PlainBlock> blocks_;
};

struct CctxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct CdictFree {
  void operator()(ZSTD_CDict* c) const { ZSTD_freeCDict(c); }
};

// Frames without the sizes and identifiers the index already holds, but
// with their content checksum (4 bytes a block): a changed byte of a block
// then fails to decode, so that check finds damage in a bare image, which
// no trailer's checksum covers, and the reader never shows altered text.
std::unique_ptr<ZSTD_CCtx, CctxFree> MakeContext(int level) {
  std::unique_ptr<ZSTD_CCtx, CctxFree> c(ZSTD_createCCtx());
  if (!c) return c;
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_contentSizeFlag, 0);
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_dictIDFlag, 0);
  return c;
}

bool Compress(ZSTD_CCtx* c, const std::string& plain, std::string* out) {
  out->resize(ZSTD_compressBound(plain.size()));
  const size_t n = ZSTD_compress2(c, out->data(), out->size(), plain.data(), plain.size());
  if (ZSTD_isError(n)) return false;
  out->resize(n);
  return true;
}

// Every block compressed, with the dictionary when one is given.
bool CompressBlocks(const std::vector<PlainBlock>& blocks, int level, const std::string& dictionary,
                    std::vector<std::string>* stored, uint64_t* total) {
  auto c = MakeContext(level);
  if (!c) return false;
  std::unique_ptr<ZSTD_CDict, CdictFree> cdict;
  if (!dictionary.empty()) {
    cdict.reset(ZSTD_createCDict(dictionary.data(), dictionary.size(), level));
    if (!cdict || ZSTD_isError(ZSTD_CCtx_refCDict(c.get(), cdict.get()))) return false;
  }
  stored->assign(blocks.size(), {});
  *total = dictionary.size();
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (!Compress(c.get(), blocks[b].bytes, &(*stored)[b])) return false;
    *total += (*stored)[b].size();
  }
  return true;
}

// A dictionary trained on the records (long ones in pieces), or empty when
// the document is too small or too uniform to train one.
std::string TrainDictionary(const std::vector<std::string>& records, uint64_t plain_bytes) {
  constexpr size_t kPiece = 1024;
  std::string samples;
  std::vector<size_t> sizes;
  for (const std::string& r : records)
    for (size_t at = 0; at < r.size(); at += kPiece) {
      const size_t n = std::min(kPiece, r.size() - at);
      samples.append(r, at, n);
      sizes.push_back(n);
    }
  if (sizes.size() < 16) return {};
  const size_t capacity = std::clamp<size_t>(plain_bytes / 16, 1024, 32768);
  std::string dictionary(capacity, '\0');
  const size_t n = ZDICT_trainFromBuffer(dictionary.data(), dictionary.size(), samples.data(),
                                         sizes.data(), static_cast<unsigned>(sizes.size()));
  if (ZDICT_isError(n)) return {};
  dictionary.resize(n);
  return dictionary;
}

void PutTagged(std::string& out, uint64_t tag, std::string_view value) {
  doc::PutVarint(out, tag);
  doc::PutVarint(out, value.size());
  out.append(value);
}

std::string Metadata(const store::Document& d) {
  std::string m;
  if (!d.title.empty()) PutTagged(m, doc::kTagTitle, d.title);
  for (const std::string& line : d.info_lines) PutTagged(m, doc::kTagInfoLine, line);
  for (const store::Section& s : d.sections) {
    std::string value;
    doc::PutVarint(value, s.first_line);
    value.push_back(static_cast<char>(s.level));
    value.append(s.title);
    PutTagged(m, doc::kTagSection, value);
  }
  for (const std::string& link : d.links) PutTagged(m, doc::kTagLink, link);
  return m;
}

void Put(std::vector<uint8_t>& image, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> WriteDocumentImage(const store::Document& d, const DocumentImageOptions& o,
                                        std::string* error, DocumentImageStats* stats) {
  auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return std::vector<uint8_t>();
  };
  if (std::vector<std::string> faults = store::DocumentFaults(d); !faults.empty())
    return fail(faults.front());
  if (o.block_plain < 1 || o.block_plain > doc::kMaxBlockPlain)
    return fail("block size " + std::to_string(o.block_plain) + " outside 1..16384");

  DocumentImageStats s;
  std::vector<std::string> records;
  records.reserve(d.lines.size());
  BlockCutter cutter(o.block_plain);
  for (size_t i = 0; i < d.lines.size(); ++i) {
    std::string record;
    doc::PutLineRecord(record, d.lines[i]);
    s.text_bytes += d.lines[i].text.size() + 1;
    s.plain_bytes += record.size();
    cutter.Add(record, i + 1);
    records.push_back(std::move(record));
  }
  const std::vector<PlainBlock> blocks = cutter.Finish();

  std::vector<std::string> stored;
  uint64_t total = 0;
  if (o.dictionary != DictionaryChoice::kAlways &&
      !CompressBlocks(blocks, o.level, {}, &stored, &total))
    return fail("the compressor failed");
  std::string dictionary;
  // A trained dictionary is stored once and pays only across many blocks:
  // on GPL-3 (3 blocks) it costs 2.8 % of the text, on a 1 MB text (63
  // blocks) it saves 4 %. Below kDictionaryBlocks it is not tried.
  if (o.dictionary == DictionaryChoice::kAlways ||
      (o.dictionary == DictionaryChoice::kWhenSmaller && blocks.size() >= kDictionaryBlocks)) {
    std::string trained = TrainDictionary(records, s.plain_bytes);
    std::vector<std::string> with;
    uint64_t with_total = 0;
    if (!trained.empty() && CompressBlocks(blocks, o.level, trained, &with, &with_total) &&
        (o.dictionary == DictionaryChoice::kAlways || with_total < total)) {
      dictionary = std::move(trained);
      stored = std::move(with);
    }
  }
  if (stored.size() != blocks.size() && !CompressBlocks(blocks, o.level, {}, &stored, &total))
    return fail("the compressor failed");
  records.clear();

  std::string metadata_stored;
  const std::string metadata = Metadata(d);
  if (!metadata.empty()) {
    auto c = MakeContext(o.level);
    if (!c || !Compress(c.get(), metadata, &metadata_stored)) return fail("the compressor failed");
  }

  std::string index;
  uint64_t previous_line = 0, block_plain_max = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    doc::PutVarint(index, stored[b].size());
    doc::PutVarint(index, blocks[b].bytes.size());
    doc::PutVarint(index, blocks[b].first_line - previous_line);
    doc::PutVarint(index, blocks[b].skip);
    previous_line = blocks[b].first_line;
    block_plain_max = std::max<uint64_t>(block_plain_max, blocks[b].bytes.size());
  }

  // Header, metadata, dictionary, index, blocks.
  namespace f = doc::field;
  std::vector<uint8_t> image(doc::kHeaderSize, 0);
  auto append = [&image](std::string_view bytes) {
    const uint64_t at = image.size();
    image.insert(image.end(), bytes.begin(), bytes.end());
    return at;
  };
  std::copy(doc::kMagic, doc::kMagic + 8, image.begin());
  Put(image, f::kMajor, doc::kMajorVersion, 2);
  Put(image, f::kMinor, doc::kMinorVersion, 2);
  Put(image, f::kFlags, dictionary.empty() ? 0 : doc::kFlagDictionary, 4);
  Put(image, f::kHeaderSize, doc::kHeaderSize, 4);
  Put(image, f::kBlockPlainMax, block_plain_max, 4);
  Put(image, f::kLineCount, d.lines.size(), 8);
  Put(image, f::kPlainTotal, s.plain_bytes, 8);
  Put(image, f::kMetadataOffset, append(metadata_stored), 8);
  Put(image, f::kMetadataStored, metadata_stored.size(), 8);
  Put(image, f::kMetadataPlain, metadata_stored.empty() ? 0 : metadata.size(), 8);
  Put(image, f::kDictionaryOffset, append(dictionary), 8);
  Put(image, f::kDictionarySize, dictionary.size(), 8);
  Put(image, f::kIndexOffset, append(index), 8);
  Put(image, f::kIndexSize, index.size(), 8);
  Put(image, f::kBlockCount, blocks.size(), 8);
  Put(image, f::kBlocksOffset, image.size(), 8);
  for (const std::string& block : stored) append(block);
  Put(image, f::kImageSize, image.size(), 8);

  s.image_bytes = image.size();
  s.block_count = blocks.size();
  s.dictionary_bytes = dictionary.size();
  s.metadata_bytes = metadata_stored.size();
  s.index_bytes = index.size();
  if (stats) *stats = s;
  return image;
}

}  // namespace quire::bind
