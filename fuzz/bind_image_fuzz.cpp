// Fuzz target, fast: a patched manuscript image (see fuzz_image.h) through
// the binder's readers of images: check, dump, and finding an image in a
// file (the input itself, and the image bound behind a small program).
// Nothing may crash, hang or trip a sanitizer; a dump always has its
// directives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind/bundle.h"
#include "bind/check.h"
#include "bind/dump.h"
#include "fuzz_image.h"
#include "store/manuscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const quire::fuzz::PatchedImage patched(data, size);
  const std::vector<uint8_t>& image = patched.image();

  // Check and dump walk every line: an image that claims many more lines
  // than its base holds is left to image_whole_fuzz, which takes its time.
  const int total = image[quire::store::offset::kTotalLines] |
                    image[quire::store::offset::kTotalLines + 1] << 8;
  if (total <= 150) {
    (void)quire::bind::CheckImage(image);
    std::vector<std::string> warnings;
    const std::string source = quire::bind::DumpImage(image, &warnings);
    if (source.empty()) std::abort();  // a dump always has its directives
  }

  (void)quire::bind::FindImageInFile(std::span<const uint8_t>(data, size));
  return 0;
}
