// Opens a document (Markdown, a formatted manual page, plain text) as the
// document model, in its own characters: every byte of its text kept, its
// styles and colours as runs beside the text, its sections, title, links and
// the lines of the info window. Nothing passes through the binder's source
// model or its compressor.
//
// Plain text keeps its lines byte for byte (LF and CR LF end a line; tabs
// stay tabs; bytes that are not UTF-8 stay as they are); the SGR sequences of
// coloured output (`git log --color=always`, `grep --color=always`) and
// overstrike become style runs and leave the text; every other escape
// sequence is dropped, its bytes are no text. A form feed begins a page: the
// pages are sections, each titled by its first line that is not empty.
//
// A formatted manual page is read the same way, at the width it was formatted
// for; its headings at column 1 are the sections, its header names the title.
//
// Markdown is parsed by cmark-gfm into blocks of its own (markdown_blocks.h)
// and laid out for a width (markdown_layout.h); the blocks stay with the
// result so that a caller can lay them out again for another width.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/document.h"
#include "import/import_control.h"
#include "store/document.h"

namespace quire::import {

struct MarkdownBlocks;  // import/markdown_blocks.h

struct DocumentImportOptions {
  // The format to read the bytes as; when unset, DetectFormat's answer from
  // the name and the bytes.
  std::optional<Format> format;
  // The caller stopped reading before the end of the input: the info window
  // says so.
  bool input_truncated = false;
  // Markdown's layout: text columns to reflow to and the blank columns in
  // front of every line (80 columns in all, as the pane of today).
  int markdown_width = kMarkdownWidth;
  int markdown_margin = kMarkdownMargin;
  // When not 0 and the text is longer, only a first part of about this
  // many bytes is imported, for a reader to show at once while the whole
  // is imported beside it (Markdown, manual pages and plain text with
  // pages or styles). The part ends where the rest cannot change its
  // blocks: in Markdown at a blank line outside fenced code, HTML blocks
  // and lists (markdown_input.h), in the others at a line's end. Markdown
  // that the rest would change in other ways than by the links and
  // footnotes it defines is imported whole.
  size_t first_part = 0;
  // Progress and stopping (ImportDocument's result has no document and the
  // error "stopped" when cancel was seen).
  ImportControl control;
};

// The first part a reader shows at once of a long document: some 400 lines
// of prose, several screens even on a tall terminal, parsed and laid out in
// about half a millisecond.
inline constexpr size_t kFirstPartBytes = 16u << 10;

struct DocumentImport {
  // The document; null when error is set. Always at least one line.
  std::unique_ptr<store::MemoryDocument> document;
  Format format = Format::kPlainText;
  // Why there is no document: a Quire source or an image, which are no
  // documents of this model, as "a Quire source opens as a manuscript".
  std::string error;
  // The source line (from 1) each document line starts on: source_lines[i]
  // for line i + 1. A reflowed paragraph's lines each count the source line
  // their first word stands on.
  std::vector<uint64_t> source_lines;
  // Markdown's blocks, for laying it out again (null for other formats).
  std::shared_ptr<const MarkdownBlocks> markdown;
  // Only a first part was imported (options.first_part): its last line is
  // an empty one that stands for the rest, numbered with the whole text's
  // last line that is not blank, so that the part's share of the whole is
  // told as the whole's would be. The info lines are the whole's.
  bool partial = false;
};

// A first part's last line, the one that stands for the rest of the
// document, added to a layout of the part (for a width the part is laid out
// for again): an empty line on the source line given.
void AddRestLine(std::vector<store::DocumentLine>* lines, std::vector<uint64_t>* source_lines,
                 uint64_t source_line);

// Imports a document. name is what the info window and the title fall back
// to ("standard input" or the path); it also tells the format by its
// extension when options.format is unset.
DocumentImport ImportDocument(std::string_view name, std::span<const uint8_t> bytes,
                              const DocumentImportOptions& options);

}  // namespace quire::import
