// Fuzz target: arbitrary bytes as a binder source, checked for the round
// trip. A source that builds gives an image that check accepts, whose dump
// is exact and builds the same image byte for byte; a source that does not
// build names, in every error, a line the source has. Nothing may crash,
// hang or trip a sanitizer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bind/build.h"
#include "bind/check.h"
#include "bind/dump.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Source lines as the parser counts them: a byte order mark is no line, a
// line end closes a line and opens none.
int SourceLines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lines = 0;
  for (const char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Far more than the six slots hold: larger inputs only slow the search.
  if (size > (1 << 16)) return 0;
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const quire::bind::BuildOutcome built = quire::bind::BuildImage(source);
  if (!built.errors.empty()) {
    Check(built.image.empty());
    const int lines = SourceLines(source);
    for (const quire::bind::SourceError& e : built.errors)
      Check(e.line >= 1 && e.line <= (lines == 0 ? 1 : lines) && !e.message.empty());
    return 0;
  }
  Check(quire::bind::CheckImage(built.image).empty());
  std::vector<std::string> warnings;
  const std::string dumped = quire::bind::DumpImage(built.image, &warnings);
  Check(warnings.empty());
  const quire::bind::BuildOutcome again = quire::bind::BuildImage(dumped);
  Check(again.errors.empty() && again.image == built.image);
  return 0;
}
