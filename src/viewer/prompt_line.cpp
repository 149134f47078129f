// The prompt line on the bottom row: text at the cursor, a message that
// waits for Esc, a text question, a yes/no question and the one-key
// questions, each leaving the bars whole again where its owner says so.
#include "viewer/prompt_line.h"

#include <cstdint>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "viewer/pane.h"

namespace quire::viewer {
namespace {

using namespace std::string_view_literals;

}  // namespace

void PutTextAtCursor(Reader& r, std::string_view text) {
  console::Services& c = r.services;
  const int col = console::CursorColumn(c);
  const int row = console::CursorRow(c);
  PString t(text);
  console::PutText(c, static_cast<uint8_t>(col), static_cast<uint8_t>(row),
                   Machine(r).console.text_attr, t.view());
  // A column past 80 is refused by the cursor move, so a text that ends in
  // column 80 leaves the cursor where it was.
  const int next = col + t.size();
  if (next <= 255) console::MoveCursor(c, static_cast<uint8_t>(next), static_cast<uint8_t>(row));
}

void ShowMessageWaitEsc(Reader& r, std::string_view message) {
  PString line("  ");
  line.Append(message.substr(0, 80));
  line.Append(".  Press Esc.  "sv);
  console::PutText(r.services, 1, r.view.ScreenRows, r.palette.PromptAttr, line.view());
  for (;;) {
    const uint8_t code = console::ReadKeyEvent(r.services);
    if (!r.services.ExtendedKey && code == platform::key::kEsc) break;
  }
  DrawBars(r);
}

PString AskText(Reader& r, std::string_view prompt, const PString& initial, bool file_name) {
  PString field_prompt(" ");
  field_prompt.Append(prompt);
  Machine(r).console.text_attr = r.palette.PromptAttr;
  PString text = initial;
  console::InputField(r.services, 1, r.view.ScreenRows, 37, field_prompt.view(), text,
                      r.EscapeFlag, file_name);
  console::HideCursor(r.services);
  Machine(r).console.text_attr = r.palette.TextAttr;
  DrawBars(r);
  return text;
}

uint8_t ChoicePrompt(Reader& r, std::string_view question, uint8_t attr, int back,
                     std::string_view accepted) {
  console::Services& c = r.services;
  Machine(r).console.text_attr = attr;
  console::MoveCursor(c, 1, r.view.ScreenRows);
  PutTextAtCursor(r, question);
  const int col = console::CursorColumn(c) - back;
  if (col >= 1) console::MoveCursor(c, static_cast<uint8_t>(col), console::CursorRow(c));
  console::ShowCursor(c);
  uint8_t code = 0;
  for (;;) {
    code = platform::key::UpperCode(console::ReadKeyEvent(c));
    if (!c.ExtendedKey && accepted.find(static_cast<char>(code)) != std::string_view::npos) break;
  }
  console::HideCursor(c);
  return code;
}

bool AskYesNo(Reader& r, std::string_view question) {
  PString text(" ");
  text.Append(question);
  text.Append(" ? (Y/N) Y "sv);
  const uint8_t answer = ChoicePrompt(r, text.view(), r.palette.PromptAttr, 2, "\rNY");
  Machine(r).console.text_attr = r.palette.TextAttr;
  DrawBars(r);
  return answer != 'N';
}

}  // namespace quire::viewer
