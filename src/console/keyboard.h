// Keyboard and input field: keys as a code plus the shared extended-key
// flag, read while the machine idles; the one-line input field with insert
// and overwrite; the a-to-z upper-casing.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "console/services.h"

namespace quire::console {

uint8_t ReadKeyEvent(Services& c);
// Is a key waiting (BIOS keyboard test, INT 16h function 01h)? Does not take
// it. Long operations call it between lines.
bool KeyWaiting(Services& c);
PString UpperText(std::string_view s);
// The field takes blank to right brace as text; a field for a file name
// (`file_name` true) takes the tilde as well, for "~/" as the home folder.
void InputField(Services& c, uint8_t col, uint8_t row, uint8_t width, std::string_view prompt,
                PString& text, uint8_t& last_key, bool file_name = false);
PString EditField(Services& c, uint8_t col, uint8_t row, int16_t width, const PString& initial,
                  uint8_t& last_key, bool file_name = false);
void ConsoleWriteText(Services& c, uint8_t col, uint8_t row, std::string_view s);
void NormalCursor(Services& c);
void KeyboardSetup(Services& c);

}  // namespace quire::console
