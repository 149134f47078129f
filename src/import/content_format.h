// The format of an opened document told from its name and its first block
// of text together, more carefully than by the name alone: an extension .1
// to .9 is a manual page only when the text agrees; SGR colours without a
// manual page's shape are plain text with its colours; Markdown without a
// name (standard input) is known by its syntax when it is clear; and binary
// data is told apart, so that the reader can ask before it shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "import/document.h"

namespace quire::import {

// How much of the start of a text the guesses below look at.
inline constexpr size_t kFormatBlock = 64 * 1024;

// The format of a document named `name` (empty for standard input) whose
// text begins with `first` (at most kFormatBlock bytes are looked at):
//   - .md .markdown, .qsrc, .img by name; an image or a Quire source by
//     content;
//   - a manual page when the text shows one: overstrike, a "NAME(N)" header
//     on the first line, or SGR bold headings in capitals at column 1; with
//     an extension .1 to .9 only then, else it is plain text;
//   - Markdown, for a text without a name, when its syntax is clear: ATX
//     headings together with at least two of fenced code, list items and
//     links;
//   - plain text otherwise (SGR colours kept as the text's colours).
Format FormatByContent(std::string_view name, std::span<const uint8_t> first);

// Whether the first block reads as binary data rather than text: a NUL
// byte, or more than a third of its bytes neither text (UTF-8, tabs, line
// ends, form feeds, backspaces, escapes) nor printable.
bool LooksBinary(std::span<const uint8_t> first);

}  // namespace quire::import
