// The text a Markdown parser is given, prepared so that it reads every
// document in time linear in its size and never sees a front matter block.
#pragma once

#include <string>
#include <string_view>

namespace quire::import {

// Blanks a front matter block (--- to --- or ..., at the very start) so that
// the parser never sees it; the line numbers stay. The text itself when it
// has none; else the blanked copy, held in *blanked.
std::string_view WithoutFrontMatter(std::string_view text, std::string* blanked);

// The front matter block's lines between its fences (without them), or
// empty when the text has none.
std::string_view FrontMatter(std::string_view text);

// The text with every "![" of a run of non-blank lines written "!\[" where
// the parser's bracket matching would cost more than linear time there (see
// the definition); the text itself when nothing was changed, else the
// changed copy, held in *defused.
std::string_view DefuseImageOpeners(std::string_view text, std::string* defused);

// Where a first part of a Markdown text may end so that the rest cannot
// change the blocks it holds: the start of the first line at or past
// `at_least` bytes (past the front matter) that follows a blank line,
// stands in the first column, opens no list item, quote or table row, and
// lies outside fenced code and the HTML blocks that run across blank lines.
// The rest may still define links and footnotes that the part refers to.
// text.size() when no such line comes before `at_most`.
size_t MarkdownPartEnd(std::string_view text, size_t at_least, size_t at_most);

}  // namespace quire::import
