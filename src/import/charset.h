// Characters of a document to the stored text of a manuscript: code page 437
// where the character is in it, a look-alike where one is near, "?" where
// none is; every replacement is counted, and each distinct one remembered
// with the document line where it first stood.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::import {

// One distinct replaced character. invalid_utf8 marks bytes that did not
// form a character (c is then the first such byte); c 0 is a NUL byte.
struct Replacement {
  char32_t c = 0;
  bool invalid_utf8 = false;
  int first_line = 0;  // document line, from 1
  int count = 0;
  std::string stored;  // what stands in the text instead, code page 437
};

struct ReplacementLog {
  int total = 0;
  std::vector<Replacement> distinct;  // in the order of first appearance
};

// The stored bytes for one character and whether they replace it. Printable
// ASCII but the tilde stays itself; the tilde (the image's hidden mark)
// becomes "\xF7" (≈); characters of the code page stay, except those whose
// byte has a meaning in stored text or on a printer (control glyphs other
// than ¶ and §); typographic characters get look-alikes (dashes, quotes,
// spaces, arrows, fractions, accented letters to their base letter);
// zero-width characters and combining accents are dropped; anything else
// is "?".
bool StoredFormOf(char32_t c, std::string* out);

// Converts UTF-8 text of one document line, appending to *out. A tab
// becomes a blank (callers that keep a layout expand tabs first), a NUL or
// another control character "?", a malformed sequence one "?" per bad run.
void ConvertText(std::string_view utf8, int line, std::string* out, ReplacementLog* log);

// Expands tabs to the next multiple of eight columns, a column per
// character (a malformed byte counts one).
std::string ExpandTabs(std::string_view utf8);

// ConvertText of a line whose tabs are expanded first, as ExpandTabs does;
// a line without tabs is converted in place, without a copy.
void ConvertLineExpandingTabs(std::string_view utf8, int line, std::string* out,
                              ReplacementLog* log);

// Notes one replacement in the log.
void NoteReplacement(ReplacementLog* log, char32_t c, bool invalid_utf8, int line,
                     std::string_view stored);

// How a replaced character is named in messages: "—" (U+2014), U+0000,
// or "byte 0xFF (invalid UTF-8)".
std::string DescribeReplacement(const Replacement& r);

}  // namespace quire::import
