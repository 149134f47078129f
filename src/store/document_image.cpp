// Reading a stored document image: the checks of opening, the line lookup
// through the block index and the cache of decoded blocks.
#include "store/document_image.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "store/document_layout.h"

namespace quire::store {
namespace {

using doc::Cursor;

// An offset and a size that lie inside [low, high] of the image.
bool Inside(uint64_t offset, uint64_t size, uint64_t low, uint64_t high) {
  // The sum offset + size is never formed, so huge values cannot wrap into range. With high =
  // 1000, offset 900 takes size 100 but not 101, and a size of 0 passes even at 1000.
  return offset >= low && offset <= high && size <= high - offset;
}

std::string Number(uint64_t v) { return std::to_string(v); }

}  // namespace

bool IsDocumentImage(std::span<const uint8_t> image) {
  // The length is tested first so that memcmp never reads past a shorter image.
  return image.size() >= 8 && std::memcmp(image.data(), doc::kMagic, 8) == 0;
}

// Checks in stages, each relying on the ones before: mark, version, full header length, then the
// fields against each other and the image's real size. The later readers use these fields without
// repeating the checks. On failure *h may be partly filled, and error may be null.
bool ReadDocumentHeader(std::span<const uint8_t> image, DocumentHeader* h, std::string* error) {
  auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  if (!IsDocumentImage(image)) return fail("not a document image (no QUIREDOC mark)");
  // Only the version numbers are needed at this point. Asking for the full header length later
  // lets an image of a newer version be reported as such even if its header is shorter than
  // kHeaderSize.
  if (image.size() < doc::field::kFlags)
    return fail("document image cut off inside its header");
  const uint8_t* p = image.data();
  h->major = static_cast<uint16_t>(doc::ReadLittle(p + doc::field::kMajor, 2));
  h->minor = static_cast<uint16_t>(doc::ReadLittle(p + doc::field::kMinor, 2));
  if (h->major > doc::kMajorVersion)
    return fail("document image of format version " + Number(h->major) + "." + Number(h->minor) +
                ", made by a newer quire-bind; this reader reads version " +
                Number(doc::kMajorVersion) + " and older");
  if (h->major == 0) return fail("document image of format version 0, which does not exist");
  if (image.size() < doc::kHeaderSize) return fail("document image cut off inside its header");
  auto u32 = [p](size_t at) { return static_cast<uint32_t>(doc::ReadLittle(p + at, 4)); };
  auto u64 = [p](size_t at) { return doc::ReadLittle(p + at, 8); };
  namespace f = doc::field;
  h->flags = u32(f::kFlags);
  h->header_size = u32(f::kHeaderSize);
  h->block_plain_max = u32(f::kBlockPlainMax);
  h->image_size = u64(f::kImageSize);
  h->line_count = u64(f::kLineCount);
  h->plain_total = u64(f::kPlainTotal);
  h->metadata_offset = u64(f::kMetadataOffset);
  h->metadata_stored = u64(f::kMetadataStored);
  h->metadata_plain = u64(f::kMetadataPlain);
  h->dictionary_offset = u64(f::kDictionaryOffset);
  h->dictionary_size = u64(f::kDictionarySize);
  h->index_offset = u64(f::kIndexOffset);
  h->index_size = u64(f::kIndexSize);
  h->block_count = u64(f::kBlockCount);
  h->blocks_offset = u64(f::kBlocksOffset);

  // Only unknown bits inside the required mask refuse the image; an unknown bit outside it is
  // ignored, so optional features do not shut out this reader.
  const uint32_t unknown = h->flags & doc::kRequiredFlagMask & ~doc::kKnownRequiredFlags;
  if (unknown != 0)
    return fail("document image needs features this reader does not have (flags " +
                Number(unknown) + ")");
  if (h->image_size != image.size())
    return fail(h->image_size > image.size()
                    ? "document image cut off: " + Number(image.size()) + " of its " +
                          Number(h->image_size) + " bytes"
                    : "document image of " + Number(h->image_size) + " bytes followed by " +
                          Number(image.size() - h->image_size) + " more");
  // A header longer than kHeaderSize is accepted and its extra bytes are ignored. Its own size,
  // not the constant, becomes the lower bound for every part below, so none can overlap the
  // header.
  if (h->header_size < doc::kHeaderSize || h->header_size > h->image_size)
    return fail("document header size " + Number(h->header_size) + " out of range");
  const uint64_t low = h->header_size, high = h->image_size;
  if (!Inside(h->metadata_offset, h->metadata_stored, low, high))
    return fail("document metadata outside the image");
  // Both sizes are zero or neither is. The division bounds the buffer ReadMetadata allocates
  // without a product that could overflow: 10 stored bytes can claim less than 11 * kMaxExpansion
  // plain ones.
  if ((h->metadata_stored == 0) != (h->metadata_plain == 0) ||
      h->metadata_plain / doc::kMaxExpansion > h->metadata_stored)
    return fail("document metadata of " + Number(h->metadata_plain) + " bytes cannot be stored in " +
                Number(h->metadata_stored));
  if (!Inside(h->dictionary_offset, h->dictionary_size, low, high))
    return fail("document dictionary outside the image");
  if (((h->flags & doc::kFlagDictionary) != 0) != (h->dictionary_size != 0))
    return fail("document dictionary flag and size disagree");
  if (!Inside(h->index_offset, h->index_size, low, high))
    return fail("document block index outside the image");
  if (h->blocks_offset < low || h->blocks_offset > high)
    return fail("document blocks outside the image");
  // Every index entry takes at least four bytes, every record at least two.
  if (h->block_count > h->index_size / 4)
    return fail("document block count " + Number(h->block_count) + " larger than its index holds");
  if (h->block_plain_max > doc::kMaxBlockPlain || (h->block_count > 0 && h->block_plain_max == 0))
    return fail("document block size " + Number(h->block_plain_max) + " out of 1.." +
                Number(doc::kMaxBlockPlain));
  if (h->plain_total > h->block_count * uint64_t{h->block_plain_max})
    return fail("document text of " + Number(h->plain_total) + " bytes larger than its blocks hold");
  if (h->line_count > h->plain_total / 2)
    return fail("document line count " + Number(h->line_count) + " larger than its text holds");
  // Line depends on this: a line number within the count implies that there is at least one block
  // for BlockOfLine to find.
  if ((h->line_count == 0) != (h->block_count == 0))
    return fail("document line count and block count disagree");
  return true;
}

// The index stores sizes and line steps, not positions, so offsets come from running sums. With
// blocks_offset 200 and stored sizes 50 and 30, the blocks lie at 200 and 250; with plain sizes
// 1000 and 800, their text begins at 0 and 1000. The header must have passed ReadDocumentHeader,
// since the subtractions below start from its checked bounds.
bool ReadBlockIndex(std::span<const uint8_t> image, const DocumentHeader& h,
                    std::vector<BlockEntry>* blocks, std::string* error) {
  auto fail = [error](uint64_t b, const std::string& message) {
    if (error) *error = "document block " + Number(b + 1) + ": " + message;
    return false;
  };
  blocks->clear();
  blocks->reserve(static_cast<size_t>(h.block_count));
  Cursor c(image.data() + h.index_offset, static_cast<size_t>(h.index_size));
  uint64_t stored_at = h.blocks_offset, plain_at = 0, line = 0, previous_key = 0;
  for (uint64_t b = 0; b < h.block_count; ++b) {
    BlockEntry e;
    e.stored_size = c.Varint();
    e.plain_size = c.Varint();
    const uint64_t line_step = c.Varint();
    e.skip = c.Varint();
    if (c.failed) return fail(b, "its index entry is cut off");
    // Since stored_at starts within the image and grows only by sizes that passed this test, the
    // subtraction cannot wrap. The same holds for plain_at and line below.
    if (e.stored_size == 0 || e.stored_size > h.image_size - stored_at)
      return fail(b, "stored size " + Number(e.stored_size) + " runs past the image's end");
    if (e.plain_size == 0 || e.plain_size > h.block_plain_max ||
        e.plain_size / doc::kMaxExpansion > e.stored_size)
      return fail(b, "plain size " + Number(e.plain_size) + " out of range");
    if (e.plain_size > h.plain_total - plain_at)
      return fail(b, "runs past the end of the document's text");
    if (line_step > h.line_count - line)
      return fail(b, "first line past the document's " + Number(h.line_count) + " lines");
    e.first_line = line + line_step;
    // The skip counts the bytes at the block's front that belong to a record begun earlier. It may
    // equal the whole plain size, when a long line runs right through the block.
    if (e.skip > e.plain_size) return fail(b, "skip " + Number(e.skip) + " past its end");
    // Where the block begins: at the start of its first line's record (key
    // 2L) or inside it (2L + 1). The keys never decrease, and the first
    // block begins with line 1.
    const uint64_t key = 2 * e.first_line + (e.skip > 0 ? 1 : 0);
    if (b == 0 ? key != 2 : key < previous_key)
      return fail(b, "first line " + Number(e.first_line) + " out of order");
    previous_key = key;
    e.stored_offset = stored_at;
    e.plain_offset = plain_at;
    stored_at += e.stored_size;
    plain_at += e.plain_size;
    line = e.first_line;
    blocks->push_back(e);
  }
  if (!c.done()) {
    if (error) *error = "document block index longer than its blocks";
    return false;
  }
  // Each block was only held below the total; this demands that together they reach it exactly.
  if (plain_at != h.plain_total) {
    if (error)
      *error = "document blocks hold " + Number(plain_at) + " bytes of text, the header says " +
               Number(h.plain_total);
    return false;
  }
  return true;
}

// Only a view is kept, so the image's bytes must outlive this object: blocks are decompressed from
// them at each later read.
DocumentImage::DocumentImage(std::span<const uint8_t> image) : image_(image) {}

DocumentImage::~DocumentImage() {
  // Both zstd calls accept null, so an image without a dictionary needs no case of its own.
  ZSTD_freeDDict(ddict_);
  ZSTD_freeDCtx(dctx_);
}

// The order matters: the index needs a checked header, the metadata needs the decompression
// context, and the last block needs the dictionary and the cache. Only that one block is decoded
// here; damage in another shows when a line in it is asked for, through NoteFault.
std::unique_ptr<DocumentImage> DocumentImage::Open(std::span<const uint8_t> image,
                                                   std::string* error) {
  std::unique_ptr<DocumentImage> d(new DocumentImage(image));
  if (!ReadDocumentHeader(image, &d->header_, error)) return nullptr;
  if (!ReadBlockIndex(image, d->header_, &d->blocks_, error)) return nullptr;
  d->dctx_ = ZSTD_createDCtx();
  if (!d->dctx_) {
    if (error) *error = "out of memory for the decompressor";
    return nullptr;
  }
  if (d->header_.dictionary_size > 0) {
    d->ddict_ = ZSTD_createDDict(image.data() + d->header_.dictionary_offset,
                                 static_cast<size_t>(d->header_.dictionary_size));
    if (!d->ddict_) {
      if (error) *error = "document dictionary damaged";
      return nullptr;
    }
  }
  if (!d->ReadMetadata(error)) return nullptr;
  // Cached takes the address of the first entry, so the cache must have its size before any block
  // is read.
  d->cache_.resize(kCacheSize);
  if (!d->blocks_.empty() && !d->CheckLastBlock(error)) return nullptr;
  return d;
}

// The line count against the last block: its records end at the stream's
// end with the last line, or a record begun earlier fills it.
bool DocumentImage::CheckLastBlock(std::string* error) {
  const BlockEntry& e = blocks_.back();
  const CachedBlock& c = Cached(blocks_.size() - 1);
  bool fits = c.good;
  // Some record begins in the last block here, so the last start must be the last line and end
  // exactly at the block's end. With first_line 40 and a skip, the starts count from 41; three of
  // them reach 43, which must be the line count. Records beyond the count leave whole false,
  // because the walk in Cached stops at the count.
  if (fits && e.skip < e.plain_size)
    fits = c.whole && c.first_start_line + c.starts.size() - 1 == header_.line_count;
  else if (fits)
    fits = e.first_line == header_.line_count;
  if (!fits && error)
    *error = c.good ? "document line count " + Number(header_.line_count) +
                          " disagrees with its last block"
                    : "document block " + Number(blocks_.size()) + " does not decode";
  // Cached may have noted a fault for the same block. The caller already hears of it through
  // error, so fault_ is left for what turns up after opening.
  fault_.clear();
  return fits;
}

// Decompresses the metadata, without the dictionary, into metadata_ and walks its items, each a
// tag, a length and that many bytes. Section titles are views into that buffer, so it must not be
// resized or changed afterwards.
bool DocumentImage::ReadMetadata(std::string* error) {
  auto fail = [error](const std::string& message) {
    if (error) *error = "document metadata " + message;
    return false;
  };
  const DocumentHeader& h = header_;
  if (h.metadata_stored == 0) return true;
  metadata_.resize(static_cast<size_t>(h.metadata_plain));
  const size_t got = ZSTD_decompressDCtx(dctx_, metadata_.data(), metadata_.size(),
                                         image_.data() + h.metadata_offset,
                                         static_cast<size_t>(h.metadata_stored));
  // Output shorter than the buffer is no error to zstd, hence the separate comparison with the
  // announced size.
  if (ZSTD_isError(got) || got != metadata_.size()) return fail("damaged (does not decompress)");
  Cursor c(metadata_);
  uint64_t previous_first = 1;
  while (!c.done()) {
    const uint64_t tag = c.Varint();
    const uint64_t length = c.Varint();
    // Each item gets a cursor of its own, so a malformed value cannot read into the next item, and
    // one with an unknown tag is already stepped over when the switch ignores it.
    Cursor value(c.Bytes(length));
    if (c.failed) return fail("cut off");
    switch (tag) {
      case doc::kTagTitle:
        // A repeated title replaces the one before, while info lines, sections and links add up in
        // their order. A link's position here is the index that runs refer to.
        title_ = value.Bytes(value.size);
        break;
      case doc::kTagInfoLine:
        info_lines_.push_back(value.Bytes(value.size));
        break;
      case doc::kTagSection: {
        SectionView s;
        s.first_line = value.Varint();
        s.level = value.Byte();
        if (value.failed) return fail("section " + Number(sections_.size() + 1) + " cut off");
        s.title = value.Bytes(value.left());
        // Equal first lines pass, as empty sections need. SectionOfLine searches by halves and
        // relies on this order. With a line count of 0 every section is refused.
        if (s.first_line < 1 || s.first_line > h.line_count || s.first_line < previous_first)
          return fail("section " + Number(sections_.size() + 1) + " at line " +
                      Number(s.first_line) + " out of order or outside the document");
        if (s.level < 1 || s.level > kMaxHeadingLevel)
          return fail("section " + Number(sections_.size() + 1) + " of level " +
                      Number(s.level));
        previous_first = s.first_line;
        sections_.push_back(s);
        break;
      }
      case doc::kTagLink:
        links_.push_back(value.Bytes(value.size));
        break;
      default:
        break;  // added by a later version: skipped
    }
  }
  return true;
}

std::string_view DocumentImage::InfoLine(uint64_t k) const {
  return k < info_lines_.size() ? info_lines_[k] : std::string_view();
}

SectionView DocumentImage::SectionAt(uint64_t k) const {
  return k < sections_.size() ? sections_[k] : SectionView{};
}

std::string_view DocumentImage::LinkTarget(uint64_t k) const {
  return k < links_.size() ? links_[k] : std::string_view();
}

// Decompresses one block on its own, so any block can be read without those before it. False when
// b is out of range or the output is not exactly the indexed size; the contents of *plain are then
// not to be used. The counter includes failed attempts.
bool DocumentImage::DecodeBlock(uint64_t b, std::string* plain) {
  if (b >= blocks_.size()) return false;
  const BlockEntry& e = blocks_[b];
  plain->resize(static_cast<size_t>(e.plain_size));
  ++blocks_decoded_;
  const uint8_t* src = image_.data() + e.stored_offset;
  const size_t size = static_cast<size_t>(e.stored_size);
  const size_t got =
      ddict_ ? ZSTD_decompress_usingDDict(dctx_, plain->data(), plain->size(), src, size, ddict_)
             : ZSTD_decompressDCtx(dctx_, plain->data(), plain->size(), src, size);
  return !ZSTD_isError(got) && got == plain->size();
}

void DocumentImage::NoteFault(std::string message) {
  // Later messages are dropped while one is held, so the first cause is not hidden by what follows
  // from it.
  if (fault_.empty()) fault_ = std::move(message);
}

// Returns block b from the cache, or decodes it over the entry used longest ago. The reference,
// and text views into its plain bytes, hold only until the entry is taken for another block. A
// miss also overwrites runs_, so Line must call this before it reads its own record into runs_.
DocumentImage::CachedBlock& DocumentImage::Cached(uint64_t b) {
  ++use_clock_;
  CachedBlock* oldest = &cache_[0];
  for (CachedBlock& c : cache_) {
    if (c.block == b) {
      c.last_use = use_clock_;
      return c;
    }
    // One pass finds both a hit and the entry to replace: with last uses 5, 3 and 4, the second
    // goes.
    if (c.last_use < oldest->last_use) oldest = &c;
  }
  CachedBlock& c = *oldest;
  c.block = b;
  c.last_use = use_clock_;
  c.starts.clear();
  c.whole = false;
  c.good = DecodeBlock(b, &c.plain);
  // The entry keeps its block number with good false, so asking again while it is cached does not
  // repeat the failing decompression.
  if (!c.good) {
    c.plain.clear();
    NoteFault("document block " + Number(b + 1) + " does not decode");
    return c;
  }
  // Where the records that begin in this block begin: walk them from the
  // end of the one begun before, until one runs on past the block.
  const BlockEntry& e = blocks_[b];
  // With a skip, first_line names the record carried over from before, so the first record that
  // begins here is the next line's.
  c.first_start_line = e.skip > 0 ? e.first_line + 1 : e.first_line;
  Cursor cur(reinterpret_cast<const uint8_t*>(c.plain.data()), c.plain.size());
  cur.at = static_cast<size_t>(e.skip);
  uint64_t text_size = 0;
  while (!cur.done() && c.first_start_line + c.starts.size() <= header_.line_count) {
    const size_t start = cur.at;
    // The start is stored before the head is read, so a record cut off by the block's end is still
    // found by Line. For 100 bytes with skip 10 and records of 30 and 80 bytes, the starts are 10
    // and 40; the second runs to 120, so the walk stops with whole false.
    c.starts.push_back(static_cast<uint32_t>(start));
    if (!doc::ReadLineRecordHead(cur, &text_size, &runs_)) break;
    cur.Bytes(text_size);
    if (cur.failed) break;
    c.whole = cur.done();
  }
  return c;
}

uint64_t DocumentImage::BlockOfLine(uint64_t n) const {
  // The last block whose key (2L at a record's start, 2L + 1 inside it) is
  // at most 2n: the block in which line n's record begins.
  const uint64_t key = 2 * n;
  auto later = std::upper_bound(blocks_.begin(), blocks_.end(), key,
                                [](uint64_t k, const BlockEntry& e) {
                                  return k < 2 * e.first_line + (e.skip > 0 ? 1 : 0);
                                });
  return static_cast<uint64_t>(later - blocks_.begin()) - 1;  // block 0 has key 2
}

LineView DocumentImage::Line(uint64_t n) {
  if (n < 1 || n > header_.line_count) return {};
  if (n == assembled_line_) return {assembled_, assembled_runs_};
  const uint64_t b = BlockOfLine(n);
  CachedBlock& c = Cached(b);
  // Cached noted the fault when the decoding failed, so none is added here.
  if (!c.good) return {};
  // The first comparison keeps the subtraction from wrapping. A line can be missing from starts
  // when the index and the decoded records disagree.
  if (n < c.first_start_line || n - c.first_start_line >= c.starts.size()) {
    NoteFault("line " + Number(n) + " is not where the block index says");
    return {};
  }
  const uint64_t at = c.starts[static_cast<size_t>(n - c.first_start_line)];
  Cursor cur(reinterpret_cast<const uint8_t*>(c.plain.data()), c.plain.size());
  cur.at = static_cast<size_t>(at);
  uint64_t text_size = 0;
  // A head that does not parse may just be cut off by the block's end, so it takes the same path
  // as text that is too long. If it is really malformed, SpanningLine finds out when the blocks
  // run out.
  if (!doc::ReadLineRecordHead(cur, &text_size, &runs_) || text_size > cur.left())
    return SpanningLine(n, b, at);
  LineView v{cur.Bytes(text_size), runs_};
  // Runs come from the image unchecked and are tested each time a line is handed out. Bad ones are
  // dropped and the text is kept, so the line shows plain; v.runs is reset too because it still
  // spans the old contents of runs_.
  if (std::string f = RunFault(runs_, text_size, links_.size()); !f.empty()) {
    NoteFault("line " + Number(n) + ", " + f);
    runs_.clear();
    v.runs = {};
  }
  return v;
}

LineView DocumentImage::SpanningLine(uint64_t n, uint64_t b, uint64_t at) {
  // The record from `at` on, gathered block by block until its head parses
  // and its text is whole. What is gathered is decoded text, so it never
  // exceeds the document's own size.
  assembled_line_ = 0;
  assembled_.clear();
  assembled_runs_.clear();
  std::string plain;
  uint64_t next = b;
  uint64_t text_size = 0;
  size_t text_at = 0;
  bool head = false;
  while (true) {
    // Blocks are decoded into a local string rather than through Cached, so a very long line does
    // not push other blocks out of the cache.
    if (next >= blocks_.size() || !DecodeBlock(next, &plain)) {
      NoteFault("line " + Number(n) + " runs past the document's last block");
      assembled_.clear();
      assembled_runs_.clear();
      return {};
    }
    // The record starts at `at` in the first block and continues from the first byte of each one
    // after it.
    assembled_.append(plain, next == b ? static_cast<size_t>(at) : 0);
    ++next;
    if (!head) {
      Cursor cur(assembled_);
      // The head itself may span blocks, so it is parsed again from its beginning each time more
      // bytes have come, until it is whole.
      if (!doc::ReadLineRecordHead(cur, &text_size, &assembled_runs_)) continue;
      head = true;
      text_at = cur.at;
    }
    // Take 100 bytes left in the first block, a head of 20, a text of 1500 and blocks of 1000:
    // there are 80 bytes of text, then 1080, then 2080, and the loop ends.
    if (text_size <= assembled_.size() - text_at) break;
  }
  assembled_.erase(0, text_at);
  // The last block usually brings the records of later lines as well; they are cut off here, after
  // the head has been removed from the front.
  assembled_.resize(static_cast<size_t>(text_size));
  if (std::string f = RunFault(assembled_runs_, text_size, links_.size()); !f.empty()) {
    NoteFault("line " + Number(n) + ", " + f);
    assembled_runs_.clear();
  }
  // Set only once text and runs are final, which lets Line answer from these buffers until another
  // spanning line replaces them.
  assembled_line_ = n;
  return {assembled_, assembled_runs_};
}

}  // namespace quire::store
