// A document's lines as the output commands write them: the text itself for
// a file or a pipe, code page 437 with the printer's style sequences for a
// printer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "store/document.h"

namespace quire::output {

// Line `line` as a file or a pipe gets it: its bytes exactly as the document
// holds them (UTF-8, a tilde a tilde, a byte that is not UTF-8 that byte, a
// tab a tab), without the text of hidden runs and without any style mark,
// ending in one LF.
void AppendDocumentTextLine(std::string& out, const store::LineView& line);

// Lines 1 to LineCount of the document, as AppendDocumentTextLine gives them,
// to `out`, then flushes it; false when a write failed (errno tells why).
bool WriteDocumentText(store::DocumentStore& doc, std::FILE* out);

// Line `line` for a terminal that shows it in place of the reader (a
// document that fits one screen, with -F): the text with its styles and
// colours as SGR sequences (bold, italic, underline, struck, the colours of
// piped text; links underlined), switched off before the LF; hidden runs
// left out, and every control byte but a tab as a visible escape, so that
// the document cannot drive the terminal. With `links` (the document, for
// its link targets), for a terminal that takes OSC 8 hyperlinks, the text of
// a link to an address with a scheme is sent inside a hyperlink to it (an
// address holding a control byte, which could end the sequence, is not).
void AppendDocumentTerminalLine(std::string& out, const store::LineView& line,
                                const store::DocumentStore* links = nullptr);

// Lines first..last of the document (within 1..LineCount) to `out`, as a
// file or a pipe gets them (`styled` false) or as AppendDocumentTerminalLine
// gives them, with hyperlinks when `hyperlinks`; then flushes it. False when
// a write failed.
bool WriteDocumentLines(store::DocumentStore& doc, uint64_t first, uint64_t last, std::FILE* out,
                        bool styled, bool hyperlinks = false);

// The section whose title is `title` (exactly, else the first whose title
// matches it without regard to ASCII case): its first and last line, its
// subsections (the later sections of a higher level) included. False
// when no section has that title.
bool FindSectionNamed(const store::DocumentStore& doc, std::string_view title,
                      store::LineRange* lines);

// The width a document is laid out for when it is written into a pipe: the
// COLUMNS variable (`columns`, may be null) when it holds a whole number of
// kMinPipeColumns to kMaxPipeColumns columns and nothing else, 80 otherwise.
inline constexpr int kDefaultPipeColumns = 80;
inline constexpr int kMinPipeColumns = 20;
inline constexpr int kMaxPipeColumns = 4096;
int PipeLayoutColumns(const char* columns);

// The printer's sequences that switch a style on and off.
struct PrinterStyleCodes {
  std::string_view bold_on, bold_off;
  std::string_view italic_on, italic_off;
  std::string_view underline_on, underline_off;
};

// Line `line` as the printer gets it, ending in CR LF: `margin` first, then
// each character in code page 437 (its own byte, a look-alike, or "?"; a
// byte that is not UTF-8 and a control character "?"), the frame lines of
// box drawing as "-" and "|" and its corners as blanks, a tab as blanks up
// to the next multiple of eight printed characters; the text of hidden runs
// left out. Bold and headings are printed bold, italic italic, underline and
// links underlined: each style's sequence is sent where a run with it
// begins and ends, and every style still on is switched off before the line
// end, so that no style runs on into the next line.
std::string DocumentPrintLine(const store::LineView& line, std::string_view margin,
                              const PrinterStyleCodes& codes);

// What the printer makes of code page 437 byte b of text: the frame lines
// and corners of box drawing in plain characters ('-', '|', ' '), every
// other byte itself.
uint8_t PlainFrameByte(uint8_t b);

}  // namespace quire::output
