// Fuzz target, fast: a patched manuscript image (see fuzz_image.h) through
// every lookup and the lines that exist. Every field read, the chunk and line
// lookups, the section lookups, the menu titles and DecodeLine in both modes
// for the lines 0..TotalLines and a few past the end must stay in bounds and
// end. A manuscript that claims very many lines has a spread of them decoded;
// image_whole_fuzz decodes every line number of any image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_image.h"
#include "store/manuscript.h"

namespace {

using namespace quire::store;

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr uint32_t kAllUpTo = 150;  // manuscripts up to this size: every line

void Line(ManuscriptStore& s, const std::vector<uint8_t>& image, uint32_t n) {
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
  if (n % 61 == 0) {
    (void)SectionFirstLine(s, line_number);
    (void)SectionLastLine(s, line_number);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const quire::fuzz::PatchedImage patched(data, size);
  const std::vector<uint8_t>& image = patched.image();

  ManuscriptStore s;
  Check(OpenManuscript(s, image, nullptr));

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
  const uint32_t total = TotalLines(s);
  Check(total <= kMaxLines);

  PrepareMenuTitles(s);
  Check(s.widest_title <= kMenuTitleMax);
  for (int k = 0; k <= kMaxMenuTitles + 1; ++k) {
    Check(MenuTitle(s, k).size() <= kMenuTitleMax);
    CutMenuTitle(s, k, 22);
  }
  TrimTrailingBlanks(s, offset::kManuscriptTitle);
  TrimTrailingBlanks(s, kRecordSize - 1);

  if (total <= kAllUpTo) {
    for (uint32_t n = 0; n <= total + 3; ++n) Line(s, image, n);
  } else {
    // The first and last lines, every chunk's edges and a spread between.
    for (uint32_t n = 0; n <= 40; ++n) Line(s, image, n);
    for (uint32_t n = total - 40; n <= total + 3; ++n) Line(s, image, n);
    for (int k = 1; k <= kSlotCount; ++k) {
      const uint32_t last = ChunkLastLine(s, k);
      for (uint32_t n = last > 2 ? last - 2 : 0; n <= last + 2 && n <= 65535; ++n) Line(s, image, n);
    }
    for (uint32_t n = 41 + data[0] % 499; n + 40 < total; n += 499) Line(s, image, n);
  }
  Line(s, image, 65535);
  return 0;
}
