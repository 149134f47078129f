// Fuzz target: arbitrary bytes as a whole manuscript image, through every
// lookup, a sample of line numbers in both decoding modes, and the binder's
// check and dump (image_fuzz and bind_image_fuzz are the fast targets on
// patched well-formed images).
//
// With bit 1 of the first byte set, the input patches a well-formed image
// (see fuzz_image.h). Otherwise it is repeated to fill a whole image, so that
// even a short input reaches the record's fields, the line index, the slots
// and the fragment table; the lowest bit of the first byte (the record's
// reserved byte, which the store never reads) then chooses whether the slots
// also get a carriage return every 200 bytes: without them most lines run to
// their slot's end, which is the worst case.
//
// Each input stays cheap, so that a minute covers thousands of them. An
// image holds at most 63 lines (a line of a slot without carriage returns
// runs to the slot's end, 63 KB that the dump writes whole), unless bits 2
// to 5 of the first byte are all set, one input in sixteen: then it keeps
// the count its bytes give, up to 16,800 and beyond, which check and dump
// walk whole. The lines checked are a sample, not all 65,536 numbers: the
// first 300, those around each chunk's end and the last line, the numbers
// past the limits, and 256 more spread by a stride the input chooses.
// Every field read, the chunk and line lookups, the section lookups, the
// menu titles and DecodeLine must stay in bounds and end; check and dump
// must end and a dump always has its directives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind/check.h"
#include "bind/dump.h"
#include "fuzz_image.h"
#include "store_checks.h"
#include "store/manuscript.h"

using namespace quire::store;
using quire::fuzz::Check;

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
  const bool all_lines = (data[0] & 0x3C) == 0x3C;
  if (!all_lines && (image[offset::kTotalLines] > 63 || image[offset::kTotalLines + 1] != 0)) {
    image[offset::kTotalLines] &= 0x3F;
    image[offset::kTotalLines + 1] = 0;
  }

  ManuscriptStore s;
  Check(OpenManuscript(s, image, nullptr));

  quire::fuzz::CheckRecord(s);
  const auto check = [&](uint32_t n) {
    quire::fuzz::CheckLine(s, image, n & 0xFFFF, n % 97 == 0 || n < 300);
  };
  for (uint32_t n = 0; n < 300; ++n) check(n);
  std::vector<uint32_t> edges = {TotalLines(s), kMaxLines, 65535};
  for (int k = 1; k <= kSlotCount; ++k) edges.push_back(ChunkLastLine(s, k));
  for (const uint32_t e : edges)
    for (uint32_t n = e > 2 ? e - 2 : 0; n <= e + 2; ++n) check(n);
  const uint32_t stride = 2 * (size > 1 ? data[1] : 0) + 1 + 256 * (size > 2 ? data[2] : 0);
  for (uint32_t i = 0, n = 300; i < 256; ++i, n += stride) check(n);

  (void)quire::bind::CheckImage(image);
  std::vector<std::string> warnings;
  Check(!quire::bind::DumpImage(image, &warnings).empty());
  return 0;
}
