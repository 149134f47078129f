// Send to file: the T command. Asks for the range and the file name, asks
// before replacing a file, then writes the range as plain text (two empty
// lines, then each line behind the margin with its style codes as "<" and
// ">") through a 1,024-byte buffer; Esc stops it and removes the file. Only
// regular files are written: a FIFO, socket or device is refused at once.
#include "output/send_to_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
#include "platform/pc.h"
#include "store/manuscript.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::output {
namespace {

using namespace std::string_view_literals;

constexpr size_t kFileBufferSize = 1024;

// The file being written, through its buffer.
struct OutputFile {
  int fd = -1;
  uint8_t buffer[kFileBufferSize];
  size_t used = 0;
};

// Writes the buffer out; false on a failed write (the buffer is emptied
// either way, so that a failure is reported once).
bool Flush(OutputFile& f) {
  size_t done = 0;
  bool ok = true;
  while (done < f.used) {
    const ssize_t n = ::write(f.fd, f.buffer + done, f.used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  f.used = 0;
  return ok;
}

bool Put(OutputFile& f, uint8_t b) {
  if (f.used == kFileBufferSize && !Flush(f)) return false;
  f.buffer[f.used++] = b;
  return true;
}

// Writes what is buffered and closes; false when either failed.
bool Close(OutputFile& f) {
  const bool flushed = Flush(f);
  const bool closed = ::close(f.fd) == 0;
  f.fd = -1;
  return flushed && closed;
}

// Creates or truncates a regular file. A name that is anything else (a
// folder, FIFO, socket or device) is refused before anything is opened, and
// O_NONBLOCK keeps a FIFO put there in between from holding up the open.
int CreateRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -1;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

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

bool WriteLineEnd(OutputFile& f) { return Put(f, '\r') && Put(f, '\n'); }

void ReportWriteError(viewer::Viewer& vw) { viewer::ShowMessageWaitEsc(vw, "File write error"sv); }

}  // namespace

void SendToFile(viewer::Viewer& vw, OutputState& out) {
  if (!SelectOutputRange(vw, out.range)) return;

  const viewer::TextAnswer answer =
      viewer::AskText(vw, "Filename to send to: "sv, out.OutputFileName, true);
  PString name = answer.text;
  name.Cut(80);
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
  f.fd = CreateRegularFile(path);
  if (f.fd < 0) {
    PString message("Cannot create "sv);
    message.Append(name);
    viewer::ShowMessageWaitEsc(vw, message.view());
    viewer::DrawBars(vw);
    return;
  }

  PString sending(" . . . sending text to "sv);
  sending.Append(console::UpperText(name.view()));
  sending.push_back(' ');
  console::PutText(vw.services, 1, vw.view.ScreenRows, vw.palette.PromptAttr, sending.view());

  if (!WriteLineEnd(f) || !WriteLineEnd(f)) {
    out.IOErrorFlag = true;
    ReportWriteError(vw);
    Close(f);
    viewer::DrawBars(vw);
    return;
  }

  const unsigned first = out.range.RangeFirst;
  const unsigned last = out.range.RangeLast;
  for (unsigned l = first; l <= last; ++l) {
    store::DecodeLine(vw.store, static_cast<uint16_t>(l), store::DecodeMode::kOutput);
    PString text = vw.MarginString;
    text.Append(vw.store.line_buffer);

    out.IOErrorFlag = false;
    for (int i = 0; i < text.size(); ++i) {
      uint8_t b = 0;
      if (!FileByte(text[i], &b)) continue;
      if (!Put(f, b)) {
        out.IOErrorFlag = true;
        break;
      }
    }
    if (!out.IOErrorFlag && !WriteLineEnd(f)) out.IOErrorFlag = true;

    if (console::KeyWaiting(vw.services)) {
      const console::KeyEvent key = console::ReadKeyEvent(vw.services);
      if (key.code == platform::key::kEsc && !key.ExtendedKey) {
        // Both outcomes are recorded, neither is shown.
        out.IOErrorFlag = !Close(f);
        out.IOErrorFlag = std::remove(path.c_str()) != 0;
        viewer::DrawBars(vw);
        viewer::RedrawPane(vw);
        return;
      }
    }
    if (out.IOErrorFlag) {
      ReportWriteError(vw);
      Close(f);
      viewer::DrawBars(vw);
      return;
    }
  }

  // The close writes the last buffered part; a failure there is a failed
  // write like any other and is reported, not passed off as success.
  out.IOErrorFlag = !Close(f);
  if (out.IOErrorFlag) ReportWriteError(vw);
  viewer::DrawBars(vw);
}

}  // namespace quire::output
