// Work done beside the reader on threads of its own: the rest of a large
// text's line index, the whole import of a document whose first part is
// already shown. Each piece of work builds its result privately; the main
// thread takes it over between keys through the piece's adopt function, so
// that the viewer's state is only ever touched by the main thread. The key
// wait wakes when a piece has ended (WaitFd), as it does for keys and
// resizes, so an idle reader still sleeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

namespace quire::reader {

// What a running piece tells the reader, and how the reader stops it. The
// job sets done and total as it goes (any unit: bytes, lines), and returns
// soon after it sees cancel.
struct WorkProgress {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  std::atomic<bool> cancel{false};
};

class BackgroundWork {
 public:
  using Job = std::function<void(WorkProgress&)>;
  using Adopt = std::function<void()>;

  BackgroundWork();
  ~BackgroundWork();  // cancels every piece and waits for it; adopts none
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // Runs job on a thread of its own; once it has returned, adopt runs on
  // the main thread at the next AdoptEnded or FinishAll (never when the
  // piece was cancelled). what names the piece for a progress note.
  // Returns the piece's number, for Cancel and Running.
  uint64_t Start(std::string what, Job job, Adopt adopt);

  // Pieces started and not yet adopted or cancelled.
  bool Busy() const { return !pieces_.empty(); }
  bool Running(uint64_t id) const;
  // Readable while a piece has ended and waits to be adopted; -1 when no
  // piece is under way.
  int WaitFd() const { return Busy() ? fd_ : -1; }
  // Adopts every piece that has ended, in the order they were started;
  // true when any was.
  bool AdoptEnded();
  // Waits for every piece and adopts it (a scripted run before each key,
  // and a wait the user sees through).
  void FinishAll();
  // Stops a piece and waits for it, without adopting it.
  void Cancel(uint64_t id);
  void CancelAll();

  // The running piece's name and how far it is, in percent (0..100, or -1
  // when it has told no total yet); false when it does not run (any more).
  bool Progress(uint64_t id, std::string* what, int* percent) const;

  int fd_for_test() const { return fd_; }

 private:
  struct Piece {
    uint64_t id = 0;
    std::string what;
    Adopt adopt;
    WorkProgress progress;
    std::atomic<bool> ended{false};
    std::thread thread;
  };
  void Drain() const;    // empties the wake descriptor
  void TakeOne() const;  // takes back the count of one ended piece
  int fd_ = -1;        // an eventfd, written once by each piece that ends
  uint64_t next_id_ = 1;
  std::list<std::unique_ptr<Piece>> pieces_;
};

}  // namespace quire::reader
