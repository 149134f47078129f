// Keyboard and input field: keys as a code plus the shared extended-key
// flag, read while the machine idles; the one-line input field with insert
// and overwrite; the a-to-z upper-casing.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "console/console.h"

namespace quire::console {

uint8_t ReadKeyEvent(Console& c);
// Is a key waiting (BIOS keyboard test, INT 16h function 01h)? Does not take
// it. Long operations call it between lines.
bool KeyWaiting(Console& c);
PString UpperText(std::string_view s);
// The field takes blank to right brace as text; a field for a file name
// (`file_name` true) takes the tilde as well, for "~/" as the home folder.
// The text is at most `width` characters long, the field's cells; a
// `limit` above the width lets it grow to `limit` characters, the field
// then scrolling so that the edit position stays in view. Either way a
// character that finds no room sets FieldOverflow (see console.h).
void InputField(Console& c, uint8_t col, uint8_t row, uint8_t width, std::string_view prompt,
                PString& text, uint8_t& last_key, bool file_name = false, int limit = 0);
PString EditField(Console& c, uint8_t col, uint8_t row, int16_t width, const PString& initial,
                  uint8_t& last_key, bool file_name = false, int limit = 0);
void ConsoleWriteText(Console& c, uint8_t col, uint8_t row, std::string_view s);
void NormalCursor(Console& c);
void KeyboardSetup(Console& c);

}  // namespace quire::console
