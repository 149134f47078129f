#include "reader/background_work.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace quire::reader {

BackgroundWork::BackgroundWork() {
  // One count for each piece that ends, taken back as the piece is adopted
  // (or cancelled): the descriptor is readable exactly while an ended
  // piece waits.
  fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC | EFD_SEMAPHORE);
  if (fd_ < 0) throw std::runtime_error("no event descriptor for work beside the reader");
}

BackgroundWork::~BackgroundWork() {
  CancelAll();
  ::close(fd_);
}

uint64_t BackgroundWork::Start(std::string what, Job job, Adopt adopt) {
  auto piece = std::make_unique<Piece>();
  Piece* p = piece.get();
  p->id = next_id_++;
  p->what = std::move(what);
  p->adopt = std::move(adopt);
  const int fd = fd_;
  p->thread = std::thread([p, fd, job = std::move(job)]() {
    job(p->progress);
    p->ended.store(true, std::memory_order_release);
    const uint64_t one = 1;
    // The counter only grows; a full counter (never in practice) still
    // leaves the descriptor readable, which is all the wait needs.
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
  });
  pieces_.push_back(std::move(piece));
  return p->id;
}

bool BackgroundWork::Running(uint64_t id) const {
  for (const auto& p : pieces_)
    if (p->id == id) return true;
  return false;
}

void BackgroundWork::Drain() const {
  uint64_t count = 0;
  while (::read(fd_, &count, sizeof count) > 0) {
  }
}

void BackgroundWork::TakeOne() const {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

bool BackgroundWork::AdoptEnded() {
  bool any = false;
  // A piece's adopt may start another piece: it goes to the end of the list
  // and is looked at in turn.
  for (auto it = pieces_.begin(); it != pieces_.end();) {
    if (!(*it)->ended.load(std::memory_order_acquire)) {
      ++it;
      continue;
    }
    std::unique_ptr<Piece> p = std::move(*it);
    it = pieces_.erase(it);
    // Joined, its count is written: taken back before the adopt, which
    // may start more.
    if (p->thread.joinable()) p->thread.join();
    TakeOne();
    if (p->adopt) p->adopt();
    any = true;
  }
  return any;
}

void BackgroundWork::FinishAll() {
  while (!pieces_.empty()) {
    for (auto& p : pieces_)
      if (p->thread.joinable()) p->thread.join();
    AdoptEnded();
  }
}

void BackgroundWork::Cancel(uint64_t id) {
  for (auto it = pieces_.begin(); it != pieces_.end(); ++it) {
    if ((*it)->id != id) continue;
    (*it)->progress.cancel.store(true);
    if ((*it)->thread.joinable()) (*it)->thread.join();
    TakeOne();
    pieces_.erase(it);
    return;
  }
}

void BackgroundWork::CancelAll() {
  for (auto& p : pieces_) p->progress.cancel.store(true);
  for (auto& p : pieces_)
    if (p->thread.joinable()) p->thread.join();
  pieces_.clear();
  Drain();
}

bool BackgroundWork::Progress(uint64_t id, std::string* what, int* percent) const {
  for (const auto& p : pieces_) {
    if (p->id != id || p->ended.load(std::memory_order_acquire)) continue;
    *what = p->what;
    const uint64_t total = p->progress.total.load();
    const uint64_t done = p->progress.done.load();
    *percent = total == 0 ? -1 : static_cast<int>(std::min<uint64_t>(done, total) * 100 / total);
    return true;
  }
  return false;
}

}  // namespace quire::reader
