// Send to file: the T command. Asks for the range and the file name, asks
// before replacing a file, then writes the range as plain text (two empty
// lines, then each line behind the margin with its style codes as "<" and
// ">") through a 1,024-byte buffer; Esc stops it and removes the file. Only
// regular files are written: a FIFO, socket or device is refused at once. An
// existing file is replaced only once the new text is whole, so a failed
// write leaves it as it was.
#include "output/send_to_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "base/utf8.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "output/output_range.h"
#include "platform/keys.h"
#include "platform/output_file.h"
#include "platform/pc.h"
#include "store/manuscript.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::output {
namespace {

using namespace std::string_view_literals;

using platform::OutputFile;

// The file name as the host names it: the typed code page 437 bytes in
// UTF-8, so that a name typed with accented letters is the name the reader
// sees in a directory listing; a name that starts with "~/" is in the home
// folder (HOME), as a shell would read it.
std::string HostFileName(const PString& name) {
  std::string out;
  int i = 0;
  if (name.size() >= 2 && name[0] == '~' && name[1] == '/') {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
      out = home;
      if (out.back() == '/') out.pop_back();
      i = 1;  // the slash comes from the name
    }
  }
  for (; i < name.size(); ++i) {
    const uint8_t b = name[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    AppendUtf8(out, Cp437ToUnicode(b));
  }
  return out;
}

// The overwrite question; true when the reader lets the file be replaced.
bool ConfirmOverwrite(viewer::Reader& r) {
  viewer::DrawBars(r);
  const uint8_t key = viewer::ChoicePrompt(r, " File already exists, Overwrite? (Y/N) Y "sv,
                                           r.palette.PromptAttr, 2, "\r\x1bNY"sv);
  Machine(r).console.text_attr = r.palette.TextAttr;
  viewer::DrawBars(r);
  return key == platform::key::kEnter || key == 'Y';
}

// One byte of an output line as the file shows it; false when nothing is
// written for it.
bool FileByte(uint8_t b, uint8_t* out) {
  switch (b) {
    case store::kUnderlineOn:
    case store::kBoldOn:
    case store::kItalicOn:
      *out = '<';
      return true;
    case store::kUnderlineOff:
    case store::kBoldOff:
    case store::kItalicOff:
      *out = '>';
      return true;
    case store::kHiddenMark:
      return false;
    default:
      *out = b;
      return true;
  }
}

bool WriteLineEnd(OutputFile& f) { return f.Put('\r') && f.Put('\n'); }

// For an opened document the message also says that the file it was to
// replace is still there; a bound manuscript keeps its one message.
void ReportWriteError(viewer::Reader& r, bool replacing) {
  viewer::ShowMessageWaitEsc(r, r.start_on_text && replacing
                                    ? "File write error, the old file is kept"sv
                                    : "File write error"sv);
}

}  // namespace

void SendToFile(viewer::Reader& r) {
  SelectOutputRange(r);
  if (r.EscapeFlag == platform::key::kEsc) return;

  PString name = viewer::AskText(r, "Filename to send to: "sv, r.OutputFileName, true);
  // A name the field had no room for is refused, never cut to another name,
  // and not offered next time; any other answer is the whole name.
  if (r.EscapeFlag != platform::key::kEsc && r.services.FieldOverflow) {
    viewer::ShowMessageWaitEsc(r, "File name too long"sv);
    return;
  }
  r.OutputFileName = name;
  // An empty name would mean the standard streams; it ends the command like Esc.
  if (r.EscapeFlag == platform::key::kEsc || name.empty()) {
    viewer::DrawBars(r);
    return;
  }
  const std::string path = HostFileName(name);

  // Only an existing regular file is asked about; anything else of that name
  // (a folder, FIFO, socket, device) is refused at once by the create below.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !ConfirmOverwrite(r)) return;

  OutputFile f;
  if (!f.Create(path)) {
    PString message("Cannot create "sv);
    message.Append(name);
    viewer::ShowMessageWaitEsc(r, message.view());
    viewer::DrawBars(r);
    return;
  }

  PString sending(" . . . sending text to "sv);
  sending.Append(console::UpperText(name.view()));
  sending.push_back(' ');
  console::PutText(r.services, 1, r.view.ScreenRows, r.palette.PromptAttr, sending.view());

  if (!WriteLineEnd(f) || !WriteLineEnd(f)) {
    r.IOErrorFlag = true;
    ReportWriteError(r, f.ReplacesSafely());
    f.CloseAfterFailure();
    viewer::DrawBars(r);
    return;
  }

  const unsigned first = r.range.RangeFirst;
  const unsigned last = r.range.RangeLast;
  for (unsigned l = first; l <= last; ++l) {
    store::DecodeLine(r.store, static_cast<uint16_t>(l), store::DecodeMode::kOutput);
    PString text = r.MarginString;
    text.Append(r.store.line_buffer);

    r.IOErrorFlag = false;
    for (int i = 0; i < text.size(); ++i) {
      uint8_t out = 0;
      if (!FileByte(text[i], &out)) continue;
      if (!f.Put(out)) {
        r.IOErrorFlag = true;
        break;
      }
    }
    if (!r.IOErrorFlag && !WriteLineEnd(f)) r.IOErrorFlag = true;

    if (console::KeyWaiting(r.services)) {
      const uint8_t code = console::ReadKeyEvent(r.services);
      if (code == platform::key::kEsc && !r.services.ExtendedKey) {
        // Both outcomes are recorded, neither is shown. What was written
        // goes; a file it was to replace stays for an opened document, and
        // goes too for a bound manuscript, whose Esc leaves no file behind.
        const bool replaced = f.ReplacesSafely();
        r.IOErrorFlag = !f.Abandon();
        if (replaced && !r.start_on_text) r.IOErrorFlag = std::remove(path.c_str()) != 0;
        viewer::DrawBars(r);
        viewer::RedrawPane(r);
        return;
      }
    }
    if (r.IOErrorFlag) {
      ReportWriteError(r, f.ReplacesSafely());
      f.CloseAfterFailure();
      viewer::DrawBars(r);
      return;
    }
  }

  // The close writes the last buffered part (and puts a replacement in the
  // old file's place); a failure there is a failed write like any other and
  // is reported, not passed off as success.
  const bool replaced = f.ReplacesSafely();
  r.IOErrorFlag = !f.Commit();
  if (r.IOErrorFlag) ReportWriteError(r, replaced);
  viewer::DrawBars(r);
}

}  // namespace quire::output
