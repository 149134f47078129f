// Collects the lines, sections and titles of an imported document within the
// image's limits: over-long lines cut, titles shortened at a word boundary,
// headings past the last menu title kept as text, and a document longer
// than the image cut with a last line that says where and why.
#pragma once

#include <string>
#include <string_view>

#include "import/document.h"

namespace quire::import {

struct StyleState {
  bool bold = false, italic = false, underline = false;
};

// Follows one stored byte: style codes switch the state, others leave it.
void TrackStyle(StyleState* s, uint8_t b);
// The style codes that open, or close, what the state holds.
std::string OpeningCodes(const StyleState& s);
std::string ClosingCodes(const StyleState& s);
// Columns a stored text takes on the screen: style codes take none.
int VisibleWidth(std::string_view stored);

// The longest line the image holds, in decoded characters.
inline constexpr int kMaxLineLength = 255;

struct DocumentBuilder {
  ImportedDocument* doc = nullptr;
  bool full = false;             // no further line is taken
  bool section_pending = false;  // the next line begins a section
  bool title_set = false;
};

DocumentBuilder StartDocument(ImportedDocument* doc);

// Adds one stored line that stood at document line doc_line; a line over
// 255 characters is cut there (styles closed). False once the image's line
// limit is reached: the line is then left out and the document marked cut.
bool AddLine(DocumentBuilder& b, std::string stored, int doc_line);

// The next added line begins a section with this menu title (plain code
// page 437, shortened to 40 at a word boundary). Past the 56th title the
// heading stays text only.
void StartSection(DocumentBuilder& b, std::string_view title);

// The manuscript's title, the first time only, shortened to 30.
void SetTitle(DocumentBuilder& b, std::string_view title);

// Ends the document: the cut note as its last line when it was cut, one
// empty line when it has none, and the info lines.
void FinishDocument(DocumentBuilder& b, bool input_truncated);

// Text shortened to at most limit characters, at the last blank that keeps
// it within the limit when there is one, trailing blanks dropped.
std::string ShortenAtWord(std::string_view text, size_t limit);

// The importers of the text formats, each adding to a started document.
void ImportMarkdown(std::string_view text, DocumentBuilder& b);
void ImportManualPage(std::string_view text, DocumentBuilder& b);
void ImportPlainText(std::string_view text, DocumentBuilder& b);

}  // namespace quire::import
