// Writes an image back as a source: directives for the record, then the
// decoded lines with markup, sections placed before the lines they open.
#include "bind/dump.h"

#include <cstring>
#include <string_view>

#include "base/cp437.h"
#include "base/utf8.h"
#include "bind/raw_image.h"
#include "bind/source.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

namespace field = store::field;

// Turns a fixed-size image into source text by appending to one string, while values that a source
// cannot carry are reported in the caller's warning list. DumpImage checks the size, then runs
// Record and Lines in that order, so the directives stand ahead of the text. Lines first settles
// which sections can be placed, then passes one line at a time through DecodedBytes, which expands
// fragments into raw bytes, and TextLine, which turns those bytes into markup and UTF-8. An odd
// value leads to a warning and a near result, not to an early stop.
struct Dumper {
  std::span<const uint8_t> image;
  std::vector<std::string>* warnings;
  std::string out;

  void Warn(std::string message) { warnings->push_back(std::move(message)); }

  // Appends a code page 437 byte as its character. `where` names the place
  // for a warning when the byte has no source form.
  void Char(uint8_t b, const std::string& where) {
    // One blank replaces the one byte, so the characters after it keep their columns.
    if (b == 0) {
      Warn(where + ": byte 0 has no character in a source; written as a blank");
      out += ' ';
      return;
    }
    AppendUtf8(out, Cp437ToUnicode(b));
  }

  void Directive(std::string_view name, std::string_view value) {
    out += '@';
    out += name;
    out += ' ';
    out += value;
    out += '\n';
  }

  // Entry k of a string field as a directive.
  void TextDirective(std::string_view name, const store::Field& f, int k = 1) {
    const int length = raw::StringLength(image, f, k);
    const int max = f.MaxLength();
    if (length > max)
      Warn("@" + std::string(name) + " is " + std::to_string(length) + " characters long; at most " +
           std::to_string(max) + " written");
    out += '@';
    out += name;
    out += ' ';
    for (const char ch : raw::String(image, f, k))
      Char(static_cast<uint8_t>(ch), "@" + std::string(name));
    out += '\n';
  }

  void NumberDirective(std::string_view name, const store::Field& f, int low, int high) {
    const int v = raw::U8(image, f.at);
    // An outside value is still written as it stands. Count clamps instead, because its result
    // bounds loops over table entries, while this number only becomes text.
    if (v < low || v > high)
      Warn("@" + std::string(name) + " " + std::to_string(v) + " is outside " + std::to_string(low) +
           ".." + std::to_string(high));
    Directive(name, std::to_string(v));
  }

  // Count byte of a table, held to the table's size with a warning.
  int Count(std::string_view what, const store::Field& count_field, const store::Field& table) {
    const int count = raw::U8(image, count_field.at);
    const int max = table.count;
    // Callers loop over entries 1 to the returned count, so a count byte of 200 for a table of 10
    // entries must come back as 10 to keep them inside the table.
    if (count > max) {
      Warn("the count of " + std::string(what) + " is " + std::to_string(count) + "; at most " +
           std::to_string(max) + " written");
      return max;
    }
    return count;
  }

  // Menu titles are absent here because Lines writes each one on the @section directive it belongs
  // to.
  void Record() {
    TextDirective("title", field::kManuscriptTitle);
    NumberDirective("margin", field::kLeftMargin, 0, store::kMaxLeftMargin);
    NumberDirective("scheme", field::kDefaultScheme, 0, store::kSchemeCount - 1);
    NumberDirective("menu-colours", field::kMenuColourSet, 1, 3);
    static constexpr std::string_view kOutput[] = {"none", "print", "file", "both"};
    const int permission = raw::U8(image, field::kOutputPermission.at);
    if (permission > 3)
      Warn("@output " + std::to_string(permission) + " is outside 0..3; written as both");
    // The index is clamped because kOutput has four entries: 2 gives "file", while 7 becomes index
    // 3, "both".
    Directive("output", kOutput[permission > 3 ? 3 : permission]);
    // Any nonzero flag counts as on, the same test Lines uses to choose how the lines are decoded.
    Directive("compress", raw::U8(image, field::kCompressionFlag.at) != 0 ? "on" : "off");
    const int headings = Count("headings", field::kMenuHeadingCount, field::kMenuHeadings);
    for (int k = 1; k <= headings; ++k) TextDirective("heading", field::kMenuHeadings, k);
    const int infos = Count("info lines", field::kInfoLineCount, field::kInfoLines);
    for (int k = 1; k <= infos; ++k) TextDirective("info", field::kInfoLines, k);
  }

  // Line n as the decoder gives it in output mode, but with tabs kept as
  // tabs so that the source shows them.
  std::string DecodedBytes(int n, bool compressed) {
    std::string line;
    const std::span<const uint8_t> slot = raw::Slot(image, raw::ChunkOf(image, n));
    size_t p = raw::LineIndex(image, n);
    // The offset is read from the image, so it is checked before slot[p] is touched. Lines still
    // writes the empty result as a line, which keeps the numbering of those after it.
    if (p >= slot.size()) {
      Warn("line " + std::to_string(n) + " starts outside its slot; written empty");
      return line;
    }
    // The marker has meaning only in a compressed image. It is skipped, and the rest of that line
    // is taken byte for byte, with no fragment expansion. In an uncompressed image the same byte
    // is ordinary text.
    const bool literal = compressed && slot[p] == store::kLiteralLineMarker;
    if (literal) ++p;
    int length = 0;  // decoded characters, a tab counting kTabWidth
    bool cut = false;
    // A line of exactly kLineMax characters is not cut: the flag is set only when one more byte
    // arrives, and that byte is dropped.
    const auto add = [&](uint8_t b) {
      if (length >= store::kLineMax) {
        cut = true;
        return;
      }
      line.push_back(static_cast<char>(b));
      ++length;
    };
    const std::span<const uint8_t> table = raw::FragmentTable(image);
    // The carriage return is tested on slot bytes only, so one that comes out of a fragment does
    // not end the line; TextLine deals with it later.
    for (; p < slot.size() && slot[p] != store::kCarriageReturn && !cut; ++p) {
      const uint8_t b = slot[p];
      if (b == store::kTab) {
        // A tab stays one byte in the result but takes kTabWidth from the line's room, so the
        // limit falls where it would with the blanks written out.
        if (length + store::kTabWidth <= store::kLineMax) {
          line.push_back(static_cast<char>(b));
          length += store::kTabWidth;
        } else {
          // The decoder keeps only the blanks that fit.
          while (length < store::kLineMax) add(' ');
          cut = true;
        }
      } else if (compressed && !literal && b >= store::kFirstFragmentCode &&
                 b <= store::kLastFragmentCode) {
        // Fragment bytes go straight to the line and are not looked up again, so a fragment cannot
        // expand into another one.
        for (const char ch : raw::Fragment(table, b)) add(static_cast<uint8_t>(ch));
      } else {
        add(b);
      }
    }
    // After a normal end p stands on the carriage return and the search succeeds at once. After a
    // cut p is already past the byte that overflowed, so the rest of the slot is searched.
    if (p >= slot.size() ||
        std::memchr(slot.data() + p, store::kCarriageReturn, slot.size() - p) == nullptr)
      Warn("line " + std::to_string(n) + " has no carriage return inside its slot");
    if (cut)
      Warn("line " + std::to_string(n) + " decodes past " + std::to_string(store::kLineMax) +
           " characters; cut at " + std::to_string(store::kLineMax));
    return line;
  }

  void TextLine(int n, std::string_view bytes) {
    const std::string where = "line " + std::to_string(n);
    // A leading @ is doubled to keep the line from reading as a directive, and the switch doubles
    // every { to keep it from opening markup: the bytes @a{b come out as @@a{{b.
    if (!bytes.empty() && bytes[0] == '@') out += '@';
    for (const char ch : bytes) {
      const uint8_t b = static_cast<uint8_t>(ch);
      switch (b) {
        case store::kTab: out += '\t'; break;
        case store::kHiddenMark: out += "{~}"; break;
        case store::kBoldOn: out += "{b}"; break;
        case store::kBoldOff: out += "{/b}"; break;
        case store::kItalicOn: out += "{i}"; break;
        case store::kItalicOff: out += "{/i}"; break;
        case store::kUnderlineOn: out += "{u}"; break;
        case store::kUnderlineOff: out += "{/u}"; break;
        case '{': out += "{{"; break;
        case store::kCarriageReturn:
          Warn(where + ": byte 13 (from a fragment) has no place in a source; written as a blank");
          out += ' ';
          break;
        default: Char(b, where);
      }
    }
    out += '\n';
  }

  void Lines() {
    int total = raw::U16(image, field::kTotalLines.at);
    if (total > store::kMaxLines) {
      Warn("TotalLines is " + std::to_string(total) + "; the first " +
           std::to_string(store::kMaxLines) + " lines written");
      total = store::kMaxLines;
    }
    if (total == 0) Warn("the image has no lines");
    const int sections = Count("sections", field::kSectionCount, field::kSectionTable);
    int titles = Count("menu titles", field::kMenuTitleCount, field::kMenuTitles);
    if (titles > sections) {
      Warn(std::to_string(titles) + " menu titles but " + std::to_string(sections) +
           " sections; the titles without a section are left out");
      titles = sections;
    }
    // Sections in table order; one that does not fit the order is left out.
    std::vector<std::pair<int, int>> starts;  // (line, k)
    // Only a kept section moves this bound, and equal entries are allowed. With 100 lines and
    // entries 1, 40, 12, 40, the third is left out and the fourth is kept, since the bound is
    // still 40. An entry of 0 fails against the initial 1.
    int previous = 1;
    for (int k = 1; k <= sections; ++k) {
      const int entry = raw::SectionEntry(image, k);
      if (entry < previous || entry > total) {
        Warn("section " + std::to_string(k) + " begins at line " + std::to_string(entry) +
             ", out of order or outside the lines; left out");
        continue;
      }
      starts.push_back({entry, k});
      previous = entry;
    }
    const bool compressed = raw::U8(image, field::kCompressionFlag.at) != 0;
    size_t next = 0;
    for (int n = 1; n <= total; ++n) {
      // The kept starts never fall and lie within 1 to total, so one forward cursor places them
      // all. The inner loop lets several sections open before the same line.
      for (; next < starts.size() && starts[next].first == n; ++next) {
        const int k = starts[next].second;
        // The number k is the place in the section table, not among the kept starts, so a section
        // left out does not shift the titles of later ones.
        if (k <= titles) {
          out += "@section ";
          if (raw::StringLength(image, field::kMenuTitles, k) > field::kMenuTitles.MaxLength())
            Warn("menu title " + std::to_string(k) + " is longer than " +
                 std::to_string(field::kMenuTitles.MaxLength()) + " characters; cut");
          for (const char ch : raw::String(image, field::kMenuTitles, k))
            Char(static_cast<uint8_t>(ch), "menu title " + std::to_string(k));
          out += '\n';
        } else {
          out += "@section\n";
        }
      }
      TextLine(n, DecodedBytes(n, compressed));
    }
  }
};

}  // namespace

std::string DumpImage(std::span<const uint8_t> image, std::vector<std::string>* warnings) {
  Dumper d{image, warnings, {}};
  // Record and Lines read at fixed offsets, so neither may run on an image of another size.
  if (image.size() != store::kImageSize) {
    warnings->push_back("not an image of " + std::to_string(store::kImageSize) + " bytes");
    return {};
  }
  d.Record();
  d.Lines();
  // A member is not moved implicitly on return, so without std::move the whole text would be
  // copied.
  return std::move(d.out);
}

}  // namespace quire::bind
