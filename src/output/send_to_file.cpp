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

bool WriteLineEnd(OutputFile& f) { return Put(f, '\r') && Put(f, '\n'); }

void ReportWriteError(viewer::Reader& r) { viewer::ShowMessageWaitEsc(r, "File write error"sv); }

}  // namespace

void SendToFile(viewer::Reader& r) {
  SelectOutputRange(r);
  if (r.EscapeFlag == platform::key::kEsc) return;

  PString name = viewer::AskText(r, "Filename to send to: "sv, r.OutputFileName, true);
  name.Cut(80);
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
  f.fd = CreateRegularFile(path);
  if (f.fd < 0) {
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
    ReportWriteError(r);
    Close(f);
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
      if (!Put(f, out)) {
        r.IOErrorFlag = true;
        break;
      }
    }
    if (!r.IOErrorFlag && !WriteLineEnd(f)) r.IOErrorFlag = true;

    if (console::KeyWaiting(r.services)) {
      const uint8_t code = console::ReadKeyEvent(r.services);
      if (code == platform::key::kEsc && !r.services.ExtendedKey) {
        // Both outcomes are recorded, neither is shown.
        r.IOErrorFlag = !Close(f);
        r.IOErrorFlag = std::remove(path.c_str()) != 0;
        viewer::DrawBars(r);
        viewer::RedrawPane(r);
        return;
      }
    }
    if (r.IOErrorFlag) {
      ReportWriteError(r);
      Close(f);
      viewer::DrawBars(r);
      return;
    }
  }

  // The close writes the last buffered part; a failure there is a failed
  // write like any other and is reported, not passed off as success.
  r.IOErrorFlag = !Close(f);
  if (r.IOErrorFlag) ReportWriteError(r);
  viewer::DrawBars(r);
}

}  // namespace quire::output
