// A parsed manuscript source as the document model, for `quire-bind build
// --format 2` of a source: its lines, styles, hidden marks, title, info
// lines and sections carried over exactly; the record fields a document has
// no place for are named so that the binder can say they were dropped.
#pragma once

#include <string>
#include <vector>

#include "bind/source.h"
#include "store/document.h"

namespace quire::bind {

// The document of a source parsed without error. Each line's code page 437
// bytes become their Unicode characters; a tab becomes eight blanks (what a
// tab stands for in a manuscript line, wherever it stands); the style codes
// become bold, italic and underline runs and each hidden mark a hidden
// place. The menu titles name the first sections, the untitled ones
// follow. *dropped names each directive whose value the document cannot
// carry (@margin, @scheme, @menu-colours, @heading, @output, @compress),
// when the source gave it a value other than its default.
store::Document SourceDocument(const ParsedSource& source, std::vector<std::string>* dropped);

}  // namespace quire::bind
