// The prompt line on the bottom row: writing at the cursor, a message that
// waits for Esc, a text question, a yes/no question, and the pattern of the
// one-key questions.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/reader.h"

namespace quire::viewer {

void PutTextAtCursor(Reader& r, std::string_view text);
void ShowMessageWaitEsc(Reader& r, std::string_view message);
// A text question in the input field; `file_name` lets the field take "~".
PString AskText(Reader& r, std::string_view prompt, const PString& initial,
                bool file_name = false);
bool AskYesNo(Reader& r, std::string_view question);

// A one-key question: writes `question` from column 1 of the bottom row in
// `attr`, puts the cursor `back` columns back onto the default letter, and
// waits for an ordinary key (upper-cased) among `accepted` (Enter is 13,
// Esc 27). Returns the key's upper-cased code; the cursor is hidden again.
// Restoring the attribute and the bars is left to the caller, as each
// question's owner says when.
uint8_t ChoicePrompt(Reader& r, std::string_view question, uint8_t attr, int back,
                     std::string_view accepted);

}  // namespace quire::viewer
