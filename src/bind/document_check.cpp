// The check of a stored document image: what the reader refuses at opening,
// and then everything it only meets line by line, walked once end to end.
#include "bind/document_check.h"

#include <algorithm>
#include <map>

#include "store/document.h"
#include "store/document_image.h"
#include "store/document_layout.h"

namespace quire::bind {
namespace {

namespace doc = store::doc;

constexpr int kListedPerKind = 5;

// Collects messages, listing each kind a few times and counting the rest.
class Faults {
 public:
  void Add(const std::string& kind, std::string message) {
    if (++counts_[kind] <= kListedPerKind) messages_.push_back(std::move(message));
  }
  std::vector<std::string> Finish() {
    for (const auto& [kind, count] : counts_)
      if (count > kListedPerKind)
        messages_.push_back(std::to_string(count - kListedPerKind) + " more: " + kind);
    return std::move(messages_);
  }

 private:
  std::vector<std::string> messages_;
  std::map<std::string, int> counts_;
};

std::string Number(uint64_t v) { return std::to_string(v); }

// The header's regions, in the writer's order, apart and filling the image.
void CheckRegions(const store::DocumentHeader& h, uint64_t blocks_end, Faults& f) {
  struct Region {
    const char* name;
    uint64_t offset, size;
  };
  const Region regions[] = {{"metadata", h.metadata_offset, h.metadata_stored},
                            {"dictionary", h.dictionary_offset, h.dictionary_size},
                            {"block index", h.index_offset, h.index_size},
                            {"blocks", h.blocks_offset, blocks_end - h.blocks_offset}};
  uint64_t at = h.header_size;
  for (const Region& r : regions) {
    if (r.offset != at)
      f.Add("region", std::string(r.name) + " at byte " + Number(r.offset) + ", expected at " +
                          Number(at));
    at = std::max(at, r.offset + r.size);
  }
  if (at != h.image_size)
    f.Add("region", Number(h.image_size - std::min(at, h.image_size)) +
                        " bytes after the last block");
}

}  // namespace

std::vector<std::string> CheckDocumentImage(std::span<const uint8_t> image) {
  Faults f;
  std::string error;
  std::unique_ptr<store::DocumentImage> r = store::DocumentImage::Open(image, &error);
  if (!r) return {error};
  const store::DocumentHeader& h = r->header();
  const std::vector<store::BlockEntry>& blocks = r->blocks();
  CheckRegions(h, blocks.empty() ? h.blocks_offset : blocks.back().stored_offset + blocks.back().stored_size, f);
  if (h.minor > doc::kMinorVersion)
    f.Add("version", "format version " + Number(h.major) + "." + Number(h.minor) +
                         " is newer than this binder's; what it added is not checked");

  // The whole line stream, block by block, with where each block begins.
  std::string stream;
  stream.reserve(static_cast<size_t>(h.plain_total));
  std::string plain;
  for (uint64_t b = 0; b < blocks.size(); ++b) {
    if (!r->DecodeBlock(b, &plain)) {
      f.Add("block", "block " + Number(b + 1) + " does not decode to its " +
                         Number(blocks[b].plain_size) + " bytes");
      plain.assign(static_cast<size_t>(blocks[b].plain_size), '\0');
    }
    stream += plain;
  }

  // Walk the records; each block's first line and skip must say where the
  // record holding its first byte began.
  doc::Cursor c(stream);
  std::vector<store::StyleRun> runs;
  uint64_t line = 0;
  size_t next_block = 0;
  while (!c.done() && line < h.line_count + 1) {
    const uint64_t start = c.at;
    ++line;
    uint64_t text_size = 0;
    if (!doc::ReadLineRecordHead(c, &text_size, &runs) || text_size > c.left()) {
      f.Add("record", "line " + Number(line) + ": its record is cut off or malformed");
      break;
    }
    const std::string_view text = c.Bytes(text_size);
    if (std::string fault = store::RunFault(runs, text.size(), r->LinkCount()); !fault.empty())
      f.Add("runs", "line " + Number(line) + ", " + fault);
    // Blocks whose first byte lies in [start, end) of this record.
    const uint64_t end = c.at;
    for (; next_block < blocks.size() && blocks[next_block].plain_offset < end; ++next_block) {
      const store::BlockEntry& e = blocks[next_block];
      const uint64_t skip = e.plain_offset == start ? 0 : std::min(end, e.plain_offset + e.plain_size) - e.plain_offset;
      if (e.first_line != line || e.skip != skip)
        f.Add("index", "block " + Number(next_block + 1) + ": index says line " +
                           Number(e.first_line) + " skip " + Number(e.skip) + ", the text line " +
                           Number(line) + " skip " + Number(skip));
    }
  }
  if (line != h.line_count)
    f.Add("count", "the blocks hold " + Number(line) + " lines, the header says " +
                       Number(h.line_count));
  else if (!c.done())
    f.Add("count", Number(c.left()) + " bytes after the last line");

  return f.Finish();
}

}  // namespace quire::bind
