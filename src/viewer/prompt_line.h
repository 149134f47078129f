// The prompt line on the bottom row: writing at the cursor, a message that
// waits for Esc, a text question, a yes/no question, and the pattern of the
// one-key questions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/viewer.h"

namespace quire::viewer {

// Writes `text` at the cursor in `attr` and moves the cursor after it.
void PutTextAtCursor(Viewer& vw, std::string_view text, uint8_t attr);
void ShowMessageWaitEsc(Viewer& vw, std::string_view message);

// The answer of a text question: the text as the field ended, and the
// EscapeFlag, the code of the key that ended it (27 Esc, in which case the
// text is the default again; 13 Enter; 72 or 80 Up or Down, taken as Enter).
struct TextAnswer {
  PString text;
  uint8_t EscapeFlag = 0;
  bool cancelled() const { return EscapeFlag == 27; }
};

// A text question in the input field; `file_name` lets the field take "~".
TextAnswer AskText(Viewer& vw, std::string_view prompt, const PString& initial,
                   bool file_name = false);
bool AskYesNo(Viewer& vw, std::string_view question);

// A text question of a document, whose field takes any text: the answer in
// UTF-8, with the key that ended it as TextAnswer has it.
struct Utf8Answer {
  std::string text;
  uint8_t EscapeFlag = 0;
  bool cancelled() const { return EscapeFlag == 27; }
};
Utf8Answer AskUtf8Text(Viewer& vw, std::string_view prompt, const std::string& initial);

// A one-key question: writes `question` from column 1 of the bottom row in
// `attr`, puts the cursor `back` columns back onto the default letter, and
// waits for an ordinary key (upper-cased) among `accepted` (Enter is 13,
// Esc 27). Returns the key's upper-cased code; the cursor is hidden again.
// Putting the bars back is left to the caller, as each question's owner
// says when.
uint8_t ChoicePrompt(Viewer& vw, std::string_view question, uint8_t attr, int back,
                     std::string_view accepted);

}  // namespace quire::viewer
