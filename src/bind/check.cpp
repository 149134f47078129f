// The image check: every field against its limits, the chunk and line
// layout, the section table, the title pairing, and each line's decoding.
#include "bind/check.h"

#include <cstring>
#include <map>
#include <string_view>

#include "bind/raw_image.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

namespace field = store::field;
using std::to_string;

// Validates a manuscript image by reading its raw fields and collecting a message for each
// violation instead of stopping at the first. CheckImage settles the size before anything else is
// read, then runs the record, chunk, line and section checks on one Checker, which gathers the
// messages in that order. Faults found line by line are also tallied by kind, and the tallies
// become closing summaries, so Summaries has to run last.
constexpr int kListedPerKind = 10;
// A line's bytes are walked one by one only up to this many; a longer line
// cannot be well-formed and is named without decoding it.
constexpr size_t kLongestWalk = 4096;

struct Checker {
  std::span<const uint8_t> image;
  std::vector<std::string> problems;
  // Per-line faults by kind: how many were found, the first few listed.
  std::map<std::string, int> line_faults;

  void Fail(std::string message) { problems.push_back(std::move(message)); }

  // The tally keeps rising after the listing stops, because Summaries needs the full number: 13
  // faults of one kind give 10 messages here and "3 more" at the end.
  void LineFault(const std::string& kind, std::string message) {
    if (++line_faults[kind] <= kListedPerKind) Fail(std::move(message));
  }

  // Both bounds are inclusive.
  void Limit(std::string_view name, int value, int low, int high) {
    if (value < low || value > high)
      Fail(std::string(name) + " is " + to_string(value) + "; it must be " + to_string(low) +
           " to " + to_string(high));
  }

  // Entry k of a string field against the field's maximum.
  void StringField(const std::string& name, const store::Field& f, int k = 1) {
    // k counts from 1; a field that holds a single string uses the default.
    const int length = raw::StringLength(image, f, k);
    const int max = f.MaxLength();
    if (length > max)
      Fail(name + " is " + to_string(length) + " characters long; at most " + to_string(max));
  }

  // A table's count byte against the table's size.
  int Count(std::string_view name, const store::Field& count_field, const store::Field& table) {
    const int count = raw::U8(image, count_field.at);
    const int max = table.count;
    if (count > max) {
      Fail("the count of " + std::string(name) + " is " + to_string(count) + "; at most " +
           to_string(max));
      // The excess is reported once and the table size returned, so that callers looping up to the
      // count stay inside the table.
      return max;
    }
    return count;
  }

  void Record() {
    const int reserved0 = raw::U8(image, field::kReserved0.at);
    if (reserved0 != store::kReserved0Value)
      Fail("the reserved byte " + to_string(field::kReserved0.at) + " holds " +
           to_string(reserved0) + "; it holds " + to_string(store::kReserved0Value));
    Limit("LeftMargin", raw::U8(image, field::kLeftMargin.at), 0, store::kMaxLeftMargin);
    Limit("DefaultScheme", raw::U8(image, field::kDefaultScheme.at), 0, store::kSchemeCount - 1);
    StringField("ManuscriptTitle", field::kManuscriptTitle);
    const int headings = Count("MenuHeading", field::kMenuHeadingCount, field::kMenuHeadings);
    for (int k = 1; k <= headings; ++k)
      StringField("MenuHeading " + to_string(k), field::kMenuHeadings, k);
    Limit("MenuColourSet", raw::U8(image, field::kMenuColourSet.at), 1, 3);
    const int titles = Count("MenuTitles", field::kMenuTitleCount, field::kMenuTitles);
    for (int k = 1; k <= titles; ++k)
      StringField("MenuTitle " + to_string(k), field::kMenuTitles, k);
    const int reserved2468 = raw::U16(image, field::kReserved2468.at);
    if (reserved2468 != store::kReserved2468Value)
      Fail("the reserved bytes " + to_string(field::kReserved2468.at) + ".." +
           to_string(field::kReserved2468.End() - 1) + " hold " + to_string(reserved2468) +
           "; they hold " + to_string(store::kReserved2468Value));
    const int infos = Count("InfoLines", field::kInfoLineCount, field::kInfoLines);
    for (int k = 1; k <= infos; ++k) StringField("InfoLine " + to_string(k), field::kInfoLines, k);
    Limit("OutputPermission", raw::U8(image, field::kOutputPermission.at), 0, 3);
  }

  void Chunks(int total) {
    for (int k = 2; k <= store::kSlotCount; ++k) {
      const int before = raw::ChunkLastLine(image, k - 1), here = raw::ChunkLastLine(image, k);
      if (here < before)
        Fail("ChunkLastLine " + to_string(k) + " (" + to_string(here) + ") is below ChunkLastLine " +
             to_string(k - 1) + " (" + to_string(before) + ")");
    }
    const int last = raw::ChunkLastLine(image, store::kSlotCount);
    if (last != total)
      Fail("ChunkLastLine " + to_string(store::kSlotCount) + " is " + to_string(last) +
           " but TotalLines is " + to_string(total));
  }

  // Walks line n's stored bytes: where it ends in its slot (the offset of its
  // carriage return, or -1 when there is none) and whether it decodes within
  // kLineMax characters with every fragment code it uses defined.
  long Line(int n, int chunk, bool compressed) {
    const std::span<const uint8_t> slot = raw::Slot(image, chunk);
    const std::span<const uint8_t> table = raw::FragmentTable(image);
    size_t p = raw::LineIndex(image, n);
    // This comes before the search and the marker test, both of which read from p and need it
    // inside the slot.
    if (p >= slot.size()) {
      LineFault("outside", "line " + to_string(n) + ": LineIndex " + to_string(p) +
                               " lies outside its chunk " + to_string(chunk));
      return -1;
    }
    // The search is confined to the slot, so a line cannot borrow its carriage return from the
    // next chunk.
    const void* cr = std::memchr(slot.data() + p, store::kCarriageReturn, slot.size() - p);
    if (cr == nullptr) {
      LineFault("no-cr", "line " + to_string(n) + ": no carriage return follows inside chunk " +
                             to_string(chunk));
      return -1;
    }
    const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(cr) - slot.data());
    if (end - p > kLongestWalk) {
      LineFault("long", "line " + to_string(n) + " holds " + to_string(end - p) +
                            " stored bytes and decodes to more than " + to_string(store::kLineMax) +
                            " characters");
      // The end is known even though the line was not decoded, so Lines can still check where the
      // next line begins.
      return static_cast<long>(end);
    }
    // The marker counts only as the first byte of a line in a compressed image. For an empty line
    // slot[p] is the carriage return itself, so the read stays in bounds.
    const bool literal = compressed && slot[p] == store::kLiteralLineMarker;
    if (literal) ++p;
    long length = 0;
    for (; p < end; ++p) {
      const uint8_t b = slot[p];
      if (b == store::kTab) {
        // A tab adds its full width whatever column it stands in: "a", a tab and "b" come to 2 +
        // kTabWidth.
        length += store::kTabWidth;
      } else if (compressed && !literal && b >= store::kFirstFragmentCode &&
                 b <= store::kLastFragmentCode) {
        // In a literal line or an uncompressed image, bytes in the code range stand for themselves
        // and count as one character below.
        const int size = raw::FragmentLength(table, b);
        if (size < 1 || size > store::kFragmentMax)
          LineFault("fragment", "line " + to_string(n) + " uses fragment code " + to_string(b) +
                                    ", whose entry has length " + to_string(size) +
                                    "; an entry holds 1 to " + to_string(store::kFragmentMax) +
                                    " characters");
        // An oversized entry has been reported already; capping what it adds keeps its bad length
        // from inflating the line's total.
        length += size > store::kFragmentMax ? store::kFragmentMax : size;
      } else {
        ++length;
      }
    }
    if (length > store::kLineMax)
      LineFault("long", "line " + to_string(n) + " decodes to " + to_string(length) +
                            " characters; at most " + to_string(store::kLineMax));
    // The walk stops at the carriage return, so p is now its offset in the slot.
    return static_cast<long>(p);
  }

  void Lines(int total) {
    const bool compressed = raw::U8(image, field::kCompressionFlag.at) != 0;
    int previous_chunk = 0;
    // -1 means that the end of the line before is unknown. The next line in the same chunk then
    // skips the adjacency test, so one broken line is not reported again as its neighbour's fault.
    long previous_end = -1;
    for (int n = 1; n <= total; ++n) {
      const int chunk = raw::ChunkOf(image, n);
      const int start = raw::LineIndex(image, n);
      // Offsets start afresh in each chunk, so its first line must be at 0. Within a chunk lines
      // are packed without gaps: after a carriage return at offset 41, the next line has to begin
      // at 42.
      if (chunk != previous_chunk) {
        if (start != 0)
          LineFault("layout", "line " + to_string(n) + " is the first line of chunk " +
                                  to_string(chunk) + " but begins at offset " + to_string(start) +
                                  ", not 0");
      } else if (previous_end >= 0 && start != previous_end + 1) {
        LineFault("layout", "line " + to_string(n) + " begins at offset " + to_string(start) +
                                ", not right after line " + to_string(n - 1) + " (offset " +
                                to_string(previous_end + 1) + ")");
      }
      previous_end = Line(n, chunk, compressed);
      previous_chunk = chunk;
    }
  }

  void Sections(int total) {
    const int sections = Count("SectionTable", field::kSectionCount, field::kSectionTable);
    for (int k = 1; k <= sections; ++k) {
      const int entry = raw::SectionEntry(image, k);
      if (entry < 1 || entry > total)
        Fail("SectionTable " + to_string(k) + " is " + to_string(entry) + ", outside lines 1 to " +
             to_string(total));
      // Two sections may start on the same line; only a step backwards is a fault.
      if (k > 1 && entry < raw::SectionEntry(image, k - 1))
        Fail("SectionTable " + to_string(k) + " (" + to_string(entry) + ") is below SectionTable " +
             to_string(k - 1) + " (" + to_string(raw::SectionEntry(image, k - 1)) + ")");
    }
    // The counts are read again as stored, since Count may have lowered them to the table sizes
    // and the pairing is judged on what the image claims.
    const int titles = raw::U8(image, field::kMenuTitleCount.at);
    const int stored_sections = raw::U8(image, field::kSectionCount.at);
    if (titles > stored_sections)
      Fail("the count of MenuTitles (" + to_string(titles) +
           ") exceeds the count of SectionTable (" + to_string(stored_sections) +
           "); title k names section k");
  }

  void Summaries() {
    // The map is ordered by its keys, so the summaries come in alphabetical order of the kind, not
    // in the order the faults were met.
    for (const auto& [kind, count] : line_faults)
      if (count > kListedPerKind)
        Fail("... and " + to_string(count - kListedPerKind) + " more lines with the same fault");
  }
};

}  // namespace

std::vector<std::string> CheckImage(std::span<const uint8_t> image) {
  Checker c{image, {}, {}};
  // The later checks read at fixed offsets, which exist only in an image of the full size, so a
  // wrong size ends the check with this one message.
  if (image.size() != store::kImageSize) {
    c.Fail("the image is " + to_string(image.size()) + " bytes; an image is " +
           to_string(store::kImageSize));
    return c.problems;
  }
  c.Record();
  const int stored_total = raw::U16(image, field::kTotalLines.at);
  c.Limit("TotalLines", stored_total, 1, store::kMaxLines);
  // Lines looks up an index entry for each line number, so its count is capped at kMaxLines.
  // Chunks and Sections compare against the total as stored. A total of 0 is reported by Limit,
  // and Lines then has nothing to walk.
  const int total = stored_total > store::kMaxLines ? store::kMaxLines : stored_total;
  c.Chunks(stored_total);
  c.Lines(total);
  c.Sections(stored_total);
  c.Summaries();
  return c.problems;
}

}  // namespace quire::bind
