// Keyboard and input field: keys as a code plus the shared extended-key
// flag, read while the machine idles; the one-line input field with insert
// and overwrite; the a-to-z upper-casing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/pstring.h"
#include "console/services.h"

namespace quire::console {

// One key stroke: its code byte, and whether it came as an extended key
// (a zero first, then the scan code).
struct KeyEvent {
  uint8_t code = 0;
  bool ExtendedKey = false;
};

KeyEvent ReadKeyEvent(Services& c);
// Is a key waiting (BIOS keyboard test, INT 16h function 01h)? Does not take
// it. Long operations call it between lines.
bool KeyWaiting(Services& c);
PString UpperText(std::string_view s);
// The field takes blank to right brace as text; a field for a file name
// (`file_name` true) takes the tilde as well, for "~/" as the home folder.
// The prompt and the answer stay on the row in `attr`; the field edits
// `text` in place and returns the key that ended it (Enter, Esc, Up, Down).
// The text is at most `width` characters long, the field's cells; a
// `limit` above the width lets it grow to `limit` characters, the field
// then scrolling so that the edit position stays in view. Either way a
// character that finds no room sets FieldOverflow (see services.h).
KeyEvent InputField(Services& c, uint8_t col, uint8_t row, uint8_t width, std::string_view prompt,
                    PString& text, uint8_t attr, bool file_name = false, int limit = 0);
// The editing itself, from the cursor at (col, row): the edited text, with
// the key that ended it in `ending`.
PString EditField(Services& c, uint8_t col, uint8_t row, int16_t width, const PString& initial,
                  KeyEvent& ending, bool file_name = false, int limit = 0);
// The field of documents, for any text: UTF-8 in `utf8` and out (code page
// 437 bytes typed become their characters, key::kText its code point),
// edited by grapheme cluster: a wide character takes two cells, a combining
// mark joins the character before it, and the cursor keys, Backspace and Del
// move over and remove whole clusters. At most kTextFieldLimit characters
// (code points), the field scrolling to keep the edit position in view.
// Ins switches between insert and overwrite as in InputField (the same
// InsertMode); overwriting replaces the character at the edit position, a
// mark typed there still joins the one before. The same keys end it as
// InputField's, and Esc puts the default back.
inline constexpr size_t kTextFieldLimit = 1024;
KeyEvent InputTextField(Services& c, uint8_t col, uint8_t row, uint8_t width,
                        std::string_view prompt, std::string& utf8, uint8_t attr);
void ConsoleWriteText(Services& c, uint8_t col, uint8_t row, std::string_view s);
void NormalCursor(Services& c);
void KeyboardSetup(Services& c);

}  // namespace quire::console
