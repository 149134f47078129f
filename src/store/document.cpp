// The rules of a well-formed document, the section lookups on any store and
// the model in memory behind the reading interface.
#include "store/document.h"

#include <algorithm>

namespace quire::store {
namespace {

// A colour holds only the values of its kind, a basic one an index below 16.
bool ColourValid(const Colour& c) {
  switch (c.kind) {
    case Colour::Kind::kNone:
      // Unused fields must be zero because the default == of Colour compares every field:
      // leftovers would make two colours that look alike compare unequal.
      return c.index == 0 && c.r == 0 && c.g == 0 && c.b == 0;
    case Colour::Kind::kBasic:
      return c.index < 16 && c.r == 0 && c.g == 0 && c.b == 0;
    case Colour::Kind::kIndexed:
      return c.r == 0 && c.g == 0 && c.b == 0;
    case Colour::Kind::kRgb:
      return c.index == 0;
  }
  // Reached only when kind holds a value outside the four enumerators, as a cast from a raw byte
  // can give.
  return false;
}

}  // namespace

bool IsAddressWithScheme(std::string_view target) {
  // The "://" may stand anywhere in the target, while "mailto:", which has no slashes, counts only
  // at the very start.
  return target.find("://") != std::string_view::npos || target.starts_with("mailto:");
}

// Returns at the first fault, so a message names one run, counted from 1, even when later runs are
// wrong too.
std::string RunFault(std::span<const StyleRun> runs, uint64_t text_size, uint64_t link_count) {
  uint64_t previous_end = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const StyleRun& r = runs[i];
    // The message is made only for a fault: a reader checks every line it hands out.
    auto fault = [i](const std::string& what) { return "run " + std::to_string(i + 1) + ": " + what; };
    // Runs may touch, and several places may share an offset: two runs of length 0 at 5 both pass,
    // since 5 < 5 is false. A place strictly inside a longer run is refused.
    if (r.begin < previous_end) return fault("begins before the previous run ends");
    // Comparing begin first keeps the subtraction from wrapping, and begin + length is never
    // formed before it is known to fit: begin 3 with length 2^64 - 1 would wrap to 2 and look
    // valid.
    if (r.begin > text_size || r.length > text_size - r.begin)
      return fault("runs past the end of the text");
    if ((r.flags & ~kKnownStyleFlags) != 0) return fault("an unknown style flag");
    if (r.length == 0 && !(r.flags & kHidden)) return fault("empty but not a hidden place");
    if (r.flags & kHeading) {
      if (r.heading_level < 1 || r.heading_level > kMaxHeadingLevel)
        return fault("heading level " + std::to_string(r.heading_level) + " outside 1..6");
    } else if (r.heading_level != 0) {
      return fault("a heading level without the heading flag");
    }
    if (r.flags & kLink) {
      if (r.link >= link_count)
        return fault("link " + std::to_string(r.link) + " of " + std::to_string(link_count) +
                     " targets");
    } else if (r.link != 0) {
      return fault("a link index without the link flag");
    }
    if (!ColourValid(r.foreground)) return fault("a foreground colour out of its kind");
    if (!ColourValid(r.background)) return fault("a background colour out of its kind");
    previous_end = r.end();
  }
  return {};
}

// Gathers at most one message per line, because RunFault stops at its first, but up to two per
// section, one for its first line and one for its level.
std::vector<std::string> DocumentFaults(const Document& d) {
  std::vector<std::string> faults;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const DocumentLine& line = d.lines[i];
    if (std::string f = RunFault(line.runs, line.text.size(), d.links.size()); !f.empty())
      faults.push_back("line " + std::to_string(i + 1) + ", " + f);
  }
  uint64_t previous = 1;
  for (size_t k = 0; k < d.sections.size(); ++k) {
    const Section& s = d.sections[k];
    const std::string at = "section " + std::to_string(k + 1) + ": ";
    if (s.first_line < 1 || s.first_line > d.lines.size())
      faults.push_back(at + "first line " + std::to_string(s.first_line) + " outside 1.." +
                       std::to_string(d.lines.size()));
    else if (s.first_line < previous)
      faults.push_back(at + "begins before the section before it");
    if (s.level < 1 || s.level > kMaxHeadingLevel)
      faults.push_back(at + "level " + std::to_string(s.level) + " outside 1..6");
    previous = std::max(previous, s.first_line);
  }
  return faults;
}

uint64_t SectionOfLine(const DocumentStore& s, uint64_t n) {
  // The sections' first lines never decrease: the last one at or before n.
  uint64_t low = 0, high = s.SectionCount();
  while (low < high) {
    const uint64_t mid = low + (high - low) / 2;
    if (s.SectionAt(mid).first_line <= n)
      low = mid + 1;
    else
      high = mid;
  }
  return low == 0 ? 0 : low - 1;
}

LineRange SectionLines(const DocumentStore& s, uint64_t n) {
  const uint64_t count = s.SectionCount();
  // An empty document gives {1, 0}, a range whose last lies before its first and so holds no line.
  if (count == 0) return {1, s.LineCount()};
  const uint64_t k = SectionOfLine(s, n);
  LineRange range;
  range.first = s.SectionAt(k).first_line;
  // Empty sections (equal first lines) hold no line: the range ends before
  // the first later section that begins after this one.
  range.last = s.LineCount();
  for (uint64_t next = k + 1; next < count; ++next) {
    const uint64_t first = s.SectionAt(next).first_line;
    if (first > range.first) {
      range.last = first - 1;
      break;
    }
  }
  return range;
}

LineView MemoryDocument::Line(uint64_t n) {
  // Testing n < 1 first matters because n - 1 would wrap for 0. The views returned below point
  // into doc_, so changing that line through document() can leave them dangling.
  if (n < 1 || n > doc_.lines.size()) return {};
  const DocumentLine& line = doc_.lines[n - 1];
  return {line.text, line.runs};
}

std::string_view MemoryDocument::InfoLine(uint64_t k) const {
  return k < doc_.info_lines.size() ? std::string_view(doc_.info_lines[k]) : std::string_view();
}

SectionView MemoryDocument::SectionAt(uint64_t k) const {
  if (k >= doc_.sections.size()) return {};
  const Section& s = doc_.sections[k];
  return {s.first_line, s.title, s.level};
}

std::string_view MemoryDocument::LinkTarget(uint64_t k) const {
  return k < doc_.links.size() ? std::string_view(doc_.links[k]) : std::string_view();
}

Document ReadWholeDocument(DocumentStore& s) {
  Document d;
  d.title = s.Title();
  for (uint64_t k = 0; k < s.InfoLineCount(); ++k) d.info_lines.emplace_back(s.InfoLine(k));
  for (uint64_t k = 0; k < s.SectionCount(); ++k) {
    const SectionView v = s.SectionAt(k);
    d.sections.push_back({v.first_line, std::string(v.title), v.level});
  }
  for (uint64_t k = 0; k < s.LinkCount(); ++k) d.links.emplace_back(s.LinkTarget(k));
  d.lines.reserve(s.LineCount());
  for (uint64_t n = 1; n <= s.LineCount(); ++n) {
    const LineView v = s.Line(n);
    // Text and runs are copied before the next turn calls Line again, which may overwrite what v
    // points to.
    d.lines.push_back({std::string(v.text), std::vector<StyleRun>(v.runs.begin(), v.runs.end())});
  }
  return d;
}

}  // namespace quire::store
