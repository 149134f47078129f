// Send to file: the T command. Asks for the range and the file name, asks
// before replacing a file, then writes the range as plain text through a
// 1,024-byte buffer; Esc stops it and removes the file. A described
// manuscript's file is code page 437 with CR LF line ends: two empty lines,
// then each line behind the margin with its style codes as "<" and ">". A
// document's file is its text in UTF-8, every byte as the document holds it,
// each line ending in LF, without margin or style marks. Only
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
#include "output/document_text.h"
#include "output/output_range.h"
#include "platform/keys.h"
#include "platform/output_file.h"
#include "platform/pc.h"
#include "store/document.h"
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
bool ConfirmOverwrite(viewer::Viewer& vw) {
  viewer::DrawBars(vw);
  const uint8_t key = viewer::ChoicePrompt(vw, " File already exists, Overwrite? (Y/N) Y "sv,
                                           vw.palette.PromptAttr, 2, "\r\x1bNY"sv);
  viewer::DrawBars(vw);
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
void ReportWriteError(viewer::Viewer& vw, bool replacing) {
  viewer::ShowMessageWaitEsc(vw, vw.opened_document && replacing
                                     ? "File write error, the old file is kept"sv
                                     : "File write error"sv);
}

}  // namespace

void SendToFile(viewer::Viewer& vw, OutputState& out) {
  if (!SelectOutputRange(vw, out.range)) return;

  const viewer::TextAnswer answer =
      viewer::AskText(vw, "Filename to send to: "sv, out.OutputFileName, true);
  // A name the field had no room for is refused, never cut to another name,
  // and not offered next time; any other answer is the whole name.
  if (!answer.cancelled() && vw.services.FieldOverflow) {
    viewer::ShowMessageWaitEsc(vw, "File name too long"sv);
    return;
  }
  PString name = answer.text;
  out.OutputFileName = name;
  // An empty name would mean the standard streams; it ends the command like Esc.
  if (answer.cancelled() || name.empty()) {
    viewer::DrawBars(vw);
    return;
  }
  const std::string path = HostFileName(name);

  // Only an existing regular file is asked about; anything else of that name
  // (a folder, FIFO, socket, device) is refused at once by the create below.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !ConfirmOverwrite(vw)) return;

  OutputFile f;
  if (!f.Create(path)) {
    PString message("Cannot create "sv);
    message.Append(name);
    viewer::ShowMessageWaitEsc(vw, message.view());
    viewer::DrawBars(vw);
    return;
  }

  PString sending(" . . . sending text to "sv);
  sending.Append(console::UpperText(name.view()));
  sending.push_back(' ');
  viewer::ClearBottomRowForDocument(vw, vw.palette.PromptAttr);
  console::PutText(vw.services, 1, vw.view.ScreenRows, vw.palette.PromptAttr, sending.view());

  // A described manuscript's file begins with two empty lines; a
  // document's file is its text and nothing else.
  if (vw.document == nullptr && (!WriteLineEnd(f) || !WriteLineEnd(f))) {
    out.IOErrorFlag = true;
    ReportWriteError(vw, f.ReplacesSafely());
    f.CloseAfterFailure();
    viewer::DrawBars(vw);
    return;
  }

  const uint64_t first = out.range.RangeFirst;
  const uint64_t last = out.range.RangeLast;
  std::string document_line;
  for (uint64_t l = first; l <= last && l != 0; ++l) {
    out.IOErrorFlag = false;
    if (vw.document != nullptr) {
      document_line.clear();
      AppendDocumentTextLine(document_line, vw.document->Line(l));
      for (const char ch : document_line) {
        if (!f.Put(static_cast<uint8_t>(ch))) {
          out.IOErrorFlag = true;
          break;
        }
      }
    } else {
      store::DecodeLine(vw.store, static_cast<uint16_t>(l), store::DecodeMode::kOutput);
      PString text = vw.MarginString;
      text.Append(vw.store.line_buffer);
      for (int i = 0; i < text.size(); ++i) {
        uint8_t b = 0;
        if (!FileByte(text[i], &b)) continue;
        if (!f.Put(b)) {
          out.IOErrorFlag = true;
          break;
        }
      }
      if (!out.IOErrorFlag && !WriteLineEnd(f)) out.IOErrorFlag = true;
    }

    if (console::KeyWaiting(vw.services)) {
      const console::KeyEvent key = console::ReadKeyEvent(vw.services);
      if (key.code == platform::key::kEsc && !key.ExtendedKey) {
        // Both outcomes are recorded, neither is shown. What was written
        // goes; a file it was to replace stays for an opened document, and
        // goes too for a bound manuscript, whose Esc leaves no file behind.
        const bool replaced = f.ReplacesSafely();
        out.IOErrorFlag = !f.Abandon();
        if (replaced && !vw.opened_document) out.IOErrorFlag = std::remove(path.c_str()) != 0;
        viewer::DrawBars(vw);
        viewer::RedrawPane(vw);
        return;
      }
    }
    if (out.IOErrorFlag) {
      ReportWriteError(vw, f.ReplacesSafely());
      f.CloseAfterFailure();
      viewer::DrawBars(vw);
      return;
    }
  }

  // The close writes the last buffered part (and puts a replacement in the
  // old file's place); a failure there is a failed write like any other and
  // is reported, not passed off as success.
  const bool replaced = f.ReplacesSafely();
  out.IOErrorFlag = !f.Commit();
  if (out.IOErrorFlag) ReportWriteError(vw, replaced);
  viewer::DrawBars(vw);
}

}  // namespace quire::output
