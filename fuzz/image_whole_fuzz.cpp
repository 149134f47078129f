// Fuzz target, slow: arbitrary bytes as a whole manuscript image, through
// every lookup, every line number 0..65535 in both decoding modes, and the
// binder's check and dump (image_fuzz and bind_image_fuzz are the fast
// targets on patched well-formed images).
//
// With bit 1 of the first byte set, the input patches a well-formed image
// (see fuzz_image.h). Otherwise it is repeated to fill a whole image, so that
// even a short input reaches the record's fields, the line index, the slots
// and the fragment table; the lowest bit of the first byte (the record's
// reserved byte, which the store never reads) then chooses whether the slots
// also get a carriage return every 200 bytes: without them most lines run to
// their slot's end, which is the worst case. Every field read, the chunk and line lookups, the section
// lookups for a spread of current lines, the menu titles and DecodeLine must
// stay in bounds and end; check and dump must end and a dump always has its
// directives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind/check.h"
#include "bind/dump.h"
#include "fuzz_image.h"
#include "store/manuscript.h"

namespace {

using namespace quire::store;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> image(kImageSize);
  if (data[0] & 2) {
    const quire::fuzz::PatchedImage patched(data, size);
    image = patched.image();
  } else {
    for (size_t i = 0; i < kImageSize; ++i) image[i] = data[i % size];
    if (data[0] & 1)
      for (size_t i = kRecordSize + 199; i < kRecordSize + kSlotCount * kSlotSize; i += 200)
        image[i] = kCarriageReturn;
  }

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
  Check(TotalLines(s) <= kMaxLines);

  PrepareMenuTitles(s);
  Check(s.widest_title <= kMenuTitleMax);
  for (int k = 0; k <= kMaxMenuTitles + 1; ++k) {
    Check(MenuTitle(s, k).size() <= kMenuTitleMax);
    CutMenuTitle(s, k, 22);
  }
  TrimTrailingBlanks(s, offset::kManuscriptTitle);
  TrimTrailingBlanks(s, kRecordSize - 1);

  const uint8_t* slots = image.data() + kRecordSize;
  const uint8_t* slots_end = slots + kSlotCount * kSlotSize;
  for (uint32_t n = 0; n <= 65535; ++n) {
    const auto line_number = static_cast<uint16_t>(n);
    const int chunk = ChunkOfLine(s, line_number);
    Check(chunk >= 1 && chunk <= kSlotCount && s.current_chunk == chunk);
    (void)LineIndex(s, n);
    const auto line = LocateLine(s, line_number);
    Check(line.empty() || (line.data() >= slots && line.data() + line.size() <= slots_end));
    DecodeLine(s, line_number, DecodeMode::kSearch);
    Check(s.line_buffer.size() <= 255);
    DecodeLine(s, line_number, DecodeMode::kOutput);
    Check(s.line_buffer.size() <= 255);
    if (n % 97 == 0 || n < 300) {
      (void)SectionFirstLine(s, line_number);
      (void)SectionLastLine(s, line_number);
    }
  }

  (void)quire::bind::CheckImage(image);
  std::vector<std::string> warnings;
  Check(!quire::bind::DumpImage(image, &warnings).empty());
  return 0;
}
