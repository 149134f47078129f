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
#include "store_checks.h"
#include "store/manuscript.h"

namespace {

using namespace quire::store;
using quire::fuzz::Check;

constexpr uint32_t kAllUpTo = 150;  // manuscripts up to this size: every line

void Line(ManuscriptStore& s, const std::vector<uint8_t>& image, uint32_t n) {
  quire::fuzz::CheckLine(s, image, n, n % 61 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const quire::fuzz::PatchedImage patched(data, size);
  const std::vector<uint8_t>& image = patched.image();

  ManuscriptStore s;
  Check(OpenManuscript(s, image, nullptr));

  quire::fuzz::CheckRecord(s);
  const uint32_t total = TotalLines(s);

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
