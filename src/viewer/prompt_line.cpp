// The prompt line on the bottom row: text at the cursor, a message that
// waits for Esc, a text question, a yes/no question and the one-key
// questions, each leaving the bars whole again where its owner says so.
#include "viewer/prompt_line.h"

#include <algorithm>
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

void PutTextAtCursor(Viewer& vw, std::string_view text, uint8_t attr) {
  console::Services& c = vw.services;
  const int col = console::CursorColumn(c);
  const int row = console::CursorRow(c);
  PString t(text);
  console::PutText(c, static_cast<uint8_t>(col), static_cast<uint8_t>(row), attr, t.view());
  // A column past 80 is refused by the cursor move, so a text that ends in
  // column 80 leaves the cursor where it was.
  const int next = col + t.size();
  if (next <= 255) console::MoveCursor(c, static_cast<uint8_t>(next), static_cast<uint8_t>(row));
}

void ShowMessageWaitEsc(Viewer& vw, std::string_view message) {
  PString line("  ");
  line.Append(message.substr(0, 80));
  line.Append(".  Press Esc.  "sv);
  ClearBottomRowForDocument(vw, vw.palette.PromptAttr);
  console::PutText(vw.services, 1, vw.view.ScreenRows, vw.palette.PromptAttr, line.view());
  for (;;) {
    const console::KeyEvent key = console::ReadKeyEvent(vw.services);
    if (!key.ExtendedKey && key.code == platform::key::kEsc) break;
  }
  DrawBars(vw);
}

TextAnswer AskText(Viewer& vw, std::string_view prompt, const PString& initial, bool file_name) {
  PString field_prompt(" ");
  field_prompt.Append(prompt);
  TextAnswer answer{initial};
  // A bound manuscript's field is 37 cells and takes 37 characters. For an
  // opened document a file name may be a long path: the field reaches to
  // the row's last cell but one and scrolls, taking as much as a string
  // holds.
  const bool long_name = file_name && vw.opened_document;
  const int width = long_name ? vw.view.ScreenColumns - 1 - field_prompt.size() : 37;
  ClearBottomRowForDocument(vw, vw.palette.PromptAttr);
  answer.EscapeFlag = console::InputField(vw.services, 1, vw.view.ScreenRows,
                                          static_cast<uint8_t>(width), field_prompt.view(),
                                          answer.text, vw.palette.PromptAttr, file_name,
                                          long_name ? 255 : 0)
                          .code;
  console::HideCursor(vw.services);
  DrawBars(vw);
  return answer;
}

Utf8Answer AskUtf8Text(Viewer& vw, std::string_view prompt, const std::string& initial) {
  PString field_prompt(" ");
  field_prompt.Append(prompt);
  Utf8Answer answer{initial};
  // The field reaches to the row's last cell but one.
  const int width = std::max(vw.view.ScreenColumns - 1 - field_prompt.size(), 1);
  ClearBottomRowForDocument(vw, vw.palette.PromptAttr);
  answer.EscapeFlag = console::InputTextField(vw.services, 1, vw.view.ScreenRows,
                                              static_cast<uint8_t>(std::min(width, 255)),
                                              field_prompt.view(), answer.text,
                                              vw.palette.PromptAttr)
                          .code;
  console::HideCursor(vw.services);
  DrawBars(vw);
  return answer;
}

uint8_t ChoicePrompt(Viewer& vw, std::string_view question, uint8_t attr, int back,
                     std::string_view accepted) {
  console::Services& c = vw.services;
  ClearBottomRowForDocument(vw, attr);
  console::MoveCursor(c, 1, vw.view.ScreenRows);
  PutTextAtCursor(vw, question, attr);
  const int col = console::CursorColumn(c) - back;
  if (col >= 1) console::MoveCursor(c, static_cast<uint8_t>(col), console::CursorRow(c));
  console::ShowCursor(c);
  uint8_t code = 0;
  for (;;) {
    const console::KeyEvent key = console::ReadKeyEvent(c);
    code = platform::key::UpperCode(key.code);
    if (!key.ExtendedKey && accepted.find(static_cast<char>(code)) != std::string_view::npos) break;
  }
  console::HideCursor(c);
  return code;
}

bool AskYesNo(Viewer& vw, std::string_view question) {
  PString text(" ");
  text.Append(question);
  text.Append(" ? (Y/N) Y "sv);
  const uint8_t answer = ChoicePrompt(vw, text.view(), vw.palette.PromptAttr, 2, "\rNY");
  DrawBars(vw);
  return answer != 'N';
}

}  // namespace quire::viewer
