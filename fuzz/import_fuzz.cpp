// Fuzz target for the import of documents: any bytes, in any of the text
// formats (the first byte picks it), imported and laid out as an image.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/document.h"
#include "store/manuscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quire::import;
  if (size == 0) return 0;
  static constexpr Format kFormats[] = {Format::kMarkdown, Format::kManualPage,
                                        Format::kPlainText, Format::kQuireSource};
  const Format format = kFormats[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ImportOptions options;
  options.name = "fuzz";
  ImportedDocument doc = ImportDocument(text, format, options);
  if (!doc.errors.empty()) return 0;
  const LaidOutImage laid = LayOutImage(&doc, false, true);
  if (!laid.image.empty() && laid.image.size() != quire::store::kImageSize) __builtin_trap();
  return 0;
}
