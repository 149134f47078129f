#include "reader/work_wait.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "reader/document_view.h"
#include "viewer/pane.h"

namespace quire::reader {
namespace {

namespace key = platform::key;

// How often the note is looked at again for the piece's progress.
constexpr long kNoteMs = 50;

// A timer that wakes the key wait to redraw the note, beside the keys and
// the work's end; the descriptors the wait handed the machine are taken
// back however the wait ends.
struct NoteTimer {
  explicit NoteTimer(platform::Pc& machine) : pc(machine) {
    fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return;
    struct itimerspec every {};
    every.it_interval.tv_nsec = kNoteMs * 1000000L;
    every.it_value = every.it_interval;
    ::timerfd_settime(fd, 0, &every, nullptr);
  }
  ~NoteTimer() {
    pc.source_fd = -1;
    pc.work_fd = -1;
    if (fd >= 0) ::close(fd);
  }
  NoteTimer(const NoteTimer&) = delete;
  NoteTimer& operator=(const NoteTimer&) = delete;
  platform::Pc& pc;
  int fd = -1;
};

}  // namespace

bool WaitForWork(Session& s, uint64_t piece, const std::function<bool()>& waiting) {
  if (!waiting()) return true;
  viewer::Viewer& vw = s.viewer;
  platform::Pc& pc = viewer::Machine(vw);
  if (pc.backend->FinishesWorkBeforeKeys()) {
    s.work.FinishAll();
    return !waiting();
  }
  NoteTimer timer(pc);
  std::string shown;
  bool stopped = false;
  for (;;) {
    s.work.AdoptEnded();
    if (!waiting() || !s.work.Running(piece)) break;
    std::string what;
    int percent = -1;
    if (!s.work.Progress(piece, &what, &percent)) continue;  // it has just ended
    std::string note = what + "...";
    if (percent >= 0) note += " " + std::to_string(percent) + "%";
    note += "   (Esc: stop waiting)";
    if (note != shown) {
      viewer::ClearBottomRowForDocument(vw, vw.palette.PromptAttr);
      console::PutText(vw.services, 2, vw.view.ScreenRows, vw.palette.PromptAttr,
                       note.substr(0, static_cast<size_t>(std::max(vw.view.ScreenColumns - 1, 0))));
      shown = note;
    }
    pc.work_fd = s.work.WaitFd();
    pc.source_fd = timer.fd;
    const console::KeyEvent stroke = console::ReadKeyEvent(vw.services);
    pc.work_fd = -1;
    pc.source_fd = -1;
    if (stroke.ExtendedKey && stroke.code == key::kWorkDone) {
      pc.work_ready = false;
    } else if (stroke.ExtendedKey && stroke.code == key::kSourceReady) {
      pc.source_ready = false;
      uint64_t ticks = 0;
      [[maybe_unused]] const ssize_t n = ::read(timer.fd, &ticks, sizeof ticks);
    } else if (stroke.ExtendedKey && stroke.code == key::kResize) {
      DocumentResized(s);
      shown.clear();
    } else if (!stroke.ExtendedKey && stroke.code == key::kEsc) {
      stopped = true;
      break;
    }
    // Any other key waits with the rest.
  }
  viewer::DrawBars(vw);
  return !stopped && !waiting();
}

}  // namespace quire::reader
