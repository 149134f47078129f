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

  ManuscriptStore s;
  Check(OpenManuscript(s, image, nullptr));

  quire::fuzz::CheckRecord(s);
  for (uint32_t n = 0; n <= 65535; ++n) quire::fuzz::CheckLine(s, image, n, n % 97 == 0 || n < 300);

  (void)quire::bind::CheckImage(image);
  std::vector<std::string> warnings;
  Check(!quire::bind::DumpImage(image, &warnings).empty());
  return 0;
}
