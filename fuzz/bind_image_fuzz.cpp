// Fuzz target: arbitrary bytes as an image for the binder's readers of images:
// check, dump, and finding an image in a file (bare or bound into a reader).
//
// As in the store's target, the input is repeated to fill a whole image so
// that short inputs reach every field; the input itself is also offered as a
// file that may hold a bound image. Nothing may crash, hang or trip a
// sanitizer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind/bundle.h"
#include "bind/check.h"
#include "bind/dump.h"
#include "store/manuscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> image(quire::store::kImageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = data[i % size];

  (void)quire::bind::CheckImage(image);
  std::vector<std::string> warnings;
  const std::string source = quire::bind::DumpImage(image, &warnings);
  if (source.empty()) std::abort();  // a dump always has its directives

  (void)quire::bind::FindImageInFile(std::span<const uint8_t>(data, size));
  return 0;
}
