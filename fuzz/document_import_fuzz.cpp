// Fuzz target for the import into the document model, the path every opened
// document takes: any bytes, read as Markdown, a manual page or plain text
// (the first byte picks the format, the second the width Markdown is laid
// out for again), must give a well-formed document whose every line has a
// source line, and Markdown laid out again at another width must be
// well-formed too.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/document_import.h"
#include "import/markdown_blocks.h"
#include "store/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quire;
  if (size < 2) return 0;
  static constexpr import::Format kFormats[] = {import::Format::kMarkdown,
                                                import::Format::kManualPage,
                                                import::Format::kPlainText};
  import::DocumentImportOptions options;
  options.format = kFormats[data[0] % 3];
  const int width = 10 + data[1] % 190;
  const std::span<const uint8_t> bytes(data + 2, size - 2);
  const import::DocumentImport result = import::ImportDocument("fuzz", bytes, options);
  if (result.document == nullptr) __builtin_trap();
  const store::Document& d = result.document->document();
  if (d.lines.empty() || result.source_lines.size() != d.lines.size()) __builtin_trap();
  if (!store::DocumentFaults(d).empty()) __builtin_trap();
  if (result.markdown != nullptr) {
    const import::LaidOutMarkdown again = import::LayOutMarkdown(*result.markdown, width, 2);
    if (again.lines.empty() || again.source_lines.size() != again.lines.size()) __builtin_trap();
    store::Document relaid;
    relaid.lines = again.lines;
    relaid.sections = again.sections;
    relaid.links = d.links;
    if (!store::DocumentFaults(relaid).empty()) __builtin_trap();
  }
  return 0;
}
