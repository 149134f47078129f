// The store's invariants that the image fuzz targets hold every image to:
// every field read stays within its limit, every lookup and DecodeLine stays
// in bounds and ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "store/manuscript.h"

namespace quire::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Every field of the record, the chunk ends and the menu titles.
inline void CheckRecord(store::ManuscriptStore& s) {
  using namespace store;
  Check(LeftMargin(s) <= kMaxLeftMargin);
  (void)DefaultScheme(s);
  Check(ManuscriptTitle(s).size() <= kTitleMax);
  Check(MenuHeadingCount(s) <= kMaxHeadings);
  for (int k = 0; k <= kMaxHeadings + 1; ++k) Check(MenuHeading(s, k).size() <= kHeadingMax);
  (void)MenuColourSet(s);
  Check(MenuTitleCount(s) <= kMaxMenuTitles);
  Check(SectionCount(s) <= kMaxSections);
  for (int k = 0; k <= kMaxSections + 1; ++k) (void)SectionTable(s, k);
  (void)CompressionFlag(s);
  Check(InfoLineCount(s) <= kMaxInfoLines);
  for (int k = 0; k <= kMaxInfoLines + 1; ++k) Check(InfoLine(s, k).size() <= kInfoLineMax);
  (void)OutputPermission(s);
  for (int c = 0; c < 256; ++c) Check(Fragment(s, static_cast<uint8_t>(c)).size() <= 5);
  for (int k = 0; k <= kSlotCount + 1; ++k) (void)ChunkLastLine(s, k);
  Check(TotalLines(s) <= kMaxLines);

  PrepareMenuTitles(s);
  Check(s.widest_title <= kMenuTitleMax);
  for (int k = 0; k <= kMaxMenuTitles + 1; ++k) {
    Check(MenuTitle(s, k).size() <= kMenuTitleMax);
    CutMenuTitle(s, k, 22);
  }
  TrimTrailingBlanks(s, offset::kManuscriptTitle);
  TrimTrailingBlanks(s, kRecordSize - 1);
}

// Line n's lookups and both decodings; with sections, the section lookups
// for it as the current line too.
inline void CheckLine(store::ManuscriptStore& s, const std::vector<uint8_t>& image, uint32_t n,
                      bool sections) {
  using namespace store;
  const auto line_number = static_cast<uint16_t>(n);
  const int chunk = ChunkOfLine(s, line_number);
  Check(chunk >= 1 && chunk <= kSlotCount && s.current_chunk == chunk);
  (void)LineIndex(s, n);
  const uint8_t* slots = image.data() + kRecordSize;
  const uint8_t* slots_end = slots + kSlotCount * kSlotSize;
  const auto line = LocateLine(s, line_number);
  Check(line.empty() || (line.data() >= slots && line.data() + line.size() <= slots_end));
  DecodeLine(s, line_number, DecodeMode::kSearch);
  Check(s.line_buffer.size() <= 255);
  DecodeLine(s, line_number, DecodeMode::kOutput);
  Check(s.line_buffer.size() <= 255);
  if (sections) {
    (void)SectionFirstLine(s, line_number);
    (void)SectionLastLine(s, line_number);
  }
}

}  // namespace quire::fuzz
