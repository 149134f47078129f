// A line's record in the line stream of a document image: written by the
// binder, read by the store, in one place so the two agree.
#include "store/document_layout.h"

namespace quire::store::doc {
namespace {

// Writes only the value, with no kind or length of its own: the reader learns how many bytes
// follow from the kind in the attribute word, so that word must go out first.
void PutColourValue(std::string& out, const Colour& c) {
  switch (c.kind) {
    case Colour::Kind::kNone:
      break;
    case Colour::Kind::kBasic:
    case Colour::Kind::kIndexed:
      out.push_back(static_cast<char>(c.index));
      break;
    case Colour::Kind::kRgb:
      out.push_back(static_cast<char>(c.r));
      out.push_back(static_cast<char>(c.g));
      out.push_back(static_cast<char>(c.b));
      break;
  }
}

// A short read leaves zeros in the colour and sets c.failed, which the caller has to test before
// it keeps the run.
Colour ReadColourValue(Cursor& c, uint64_t kind) {
  Colour colour;
  colour.kind = static_cast<Colour::Kind>(kind);
  switch (colour.kind) {
    case Colour::Kind::kNone:
      break;
    case Colour::Kind::kBasic:
    case Colour::Kind::kIndexed:
      colour.index = c.Byte();
      break;
    case Colour::Kind::kRgb:
      colour.r = c.Byte();
      colour.g = c.Byte();
      colour.b = c.Byte();
      break;
  }
  return colour;
}

// The smallest run: gap, length and attributes of one byte each.
constexpr uint64_t kMinRunBytes = 3;

}  // namespace

void PutLineRecord(std::string& out, const DocumentLine& line) {
  PutVarint(out, line.text.size());
  PutVarint(out, line.runs.size());
  uint64_t previous_end = 0;
  for (const StyleRun& r : line.runs) {
    // Runs must be in order and must not overlap, or this unsigned subtraction wraps. Runs at 4
    // (length 5) and 12 give gaps 4 and 3.
    PutVarint(out, r.begin - previous_end);
    PutVarint(out, r.length);
    // Foreground kind 2 and background kind 1 with no flags give 0x60000.
    PutVarint(out, uint64_t{r.flags} |
                       uint64_t{static_cast<uint8_t>(r.foreground.kind)} << kForegroundShift |
                       uint64_t{static_cast<uint8_t>(r.background.kind)} << kBackgroundShift);
    if (r.flags & kHeading) out.push_back(static_cast<char>(r.heading_level));
    if (r.flags & kLink) PutVarint(out, r.link);
    PutColourValue(out, r.foreground);
    PutColourValue(out, r.background);
    previous_end = r.end();
  }
  out.append(line.text);
}

// The text size is not compared with the bytes left, so the caller must bound it before taking the
// text.
bool ReadLineRecordHead(Cursor& c, uint64_t* text_size, std::vector<StyleRun>* runs) {
  runs->clear();
  *text_size = c.Varint();
  const uint64_t count = c.Varint();
  // Bounds the reserve below by the bytes present: with 10 left, a count above 3 is refused.
  if (c.failed || count > c.left() / kMinRunBytes) return false;
  runs->reserve(static_cast<size_t>(count));
  uint64_t previous_end = 0;
  for (uint64_t i = 0; i < count; ++i) {
    StyleRun r;
    const uint64_t gap = c.Varint();
    r.length = c.Varint();
    const uint64_t attributes = c.Varint();
    if (c.failed || attributes >> (kBackgroundShift + 2) != 0) return false;
    // Keeps bits 0 to 15; the kinds are taken from attributes further down.
    r.flags = static_cast<uint16_t>(attributes);
    if (r.flags & kHeading) r.heading_level = c.Byte();
    if (r.flags & kLink) r.link = c.Varint();
    // Flags of a later version carry no payload and are dropped here.
    r.flags &= kKnownStyleFlags;
    r.foreground = ReadColourValue(c, (attributes >> kForegroundShift) & 3);
    r.background = ReadColourValue(c, (attributes >> kBackgroundShift) & 3);
    // Tested before the addition, so begin cannot wrap and runs never step backwards.
    if (c.failed || gap > UINT64_MAX - previous_end) return false;
    r.begin = previous_end + gap;
    if (r.length > UINT64_MAX - r.begin) return false;
    previous_end = r.end();
    runs->push_back(r);
  }
  return !c.failed;
}

}  // namespace quire::store::doc
