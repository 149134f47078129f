// Writes a stored document image back as text a person reads: the header's
// figures, the title, info lines, sections and link targets, then every
// line with its runs. Bytes that are not printable UTF-8 are written as
// escapes (\xNN, \t, \\), so the listing shows every byte exactly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "store/document.h"

namespace quire::bind {

// The listing of an image, or empty with *error when the image is refused.
// Lines the reader cannot read show as empty and the fault is listed last.
std::string DumpDocumentImage(std::span<const uint8_t> image, std::string* error);

// One line as the listing writes it: "N: text" and a row per run, such as
// "  [0, 5) bold link 2 fg 256:123 bg rgb:12,34,56".
std::string DumpLine(uint64_t n, const store::LineView& line);

// The text with every byte that is not printable UTF-8 escaped.
std::string EscapedText(std::string_view text);

}  // namespace quire::bind
