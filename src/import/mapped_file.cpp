// A regular file mapped read-only, with the SIGBUS handler that keeps a
// shrinking file from crashing the reader.
#include "import/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace quire::import {
namespace {

// The mapped ranges the handler knows. The table is process-wide because the
// signal's disposition is; each mapping owns one entry while it lives, so
// any number of readers in one process share it. Entries are claimed and
// released under the mutex and read by the handler without a lock.
struct Slot {
  std::atomic<uintptr_t> begin{0};  // 0: free
  std::atomic<uintptr_t> end{0};    // one past the last mapped page
  std::atomic<bool> shrunk{false};
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];
std::mutex g_mutex;
struct sigaction g_previous {};
std::atomic<uintptr_t> g_page_size{4096};

void OnBus(int sig, siginfo_t* info, void* context);

// Called with g_mutex held.
void InstallLocked() {
  struct sigaction current {};
  if (sigaction(SIGBUS, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnBus) return;
  g_previous = current;
  struct sigaction mine {};
  mine.sa_sigaction = OnBus;
  mine.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGBUS, &mine, nullptr);
}

// Hands a fault that is not ours to what handled SIGBUS before.
void PassOn(int sig, siginfo_t* info, void* context) {
  const struct sigaction& prev = g_previous;
  if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction != nullptr) {
    prev.sa_sigaction(sig, info, context);
    return;
  }
  if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler != nullptr) {
    prev.sa_handler(sig);
    return;
  }
  // The default: a fault repeats when the handler returns and then ends the
  // process; a signal sent by kill is raised again (it stays pending until
  // this handler returns).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGBUS, &dfl, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void OnBus(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // Only a fault has an address; a SIGBUS sent by kill() is not ours.
  const bool fault = info != nullptr && info->si_code > 0;
  const uintptr_t address = fault ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  for (Slot& slot : g_slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= end) continue;
    // Every page from the fault on lies past the file's new end: zero pages
    // take their place, and the access is repeated on them.
    const uintptr_t page = address & ~(g_page_size.load(std::memory_order_relaxed) - 1);
    void* p = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p != MAP_FAILED) {
      slot.shrunk.store(true, std::memory_order_release);
      errno = saved_errno;
      return;
    }
    break;
  }
  errno = saved_errno;
  PassOn(sig, info, context);
}

}  // namespace

void GuardMappedFiles() {
  std::lock_guard<std::mutex> lock(g_mutex);
  InstallLocked();
}

bool MappedFile::Map(int fd, uint64_t length) {
  if (length == 0 || length > SIZE_MAX / 2) {
    errno = length == 0 ? EINVAL : EFBIG;
    return false;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = static_cast<size_t>(length);
  std::lock_guard<std::mutex> lock(g_mutex);
  int free_slot = -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].begin.load(std::memory_order_relaxed) == 0) {
      free_slot = i;
      break;
    }
  }
  // Without an entry a shrinking file could not be caught: refuse, and the
  // caller reads the file another way.
  if (free_slot < 0) {
    errno = EMFILE;
    return false;
  }
  void* p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return false;
  g_page_size.store(page, std::memory_order_relaxed);
  InstallLocked();
  Slot& slot = g_slots[free_slot];
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  slot.shrunk.store(false, std::memory_order_relaxed);
  slot.end.store(begin + (bytes + page - 1) / page * page, std::memory_order_release);
  slot.begin.store(begin, std::memory_order_release);
  data_ = static_cast<const uint8_t*>(p);
  length_ = bytes;
  slot_ = free_slot;
  return true;
}

void ReleaseMappedPages(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  const uintptr_t page = g_page_size.load(std::memory_order_relaxed);
  const auto from = reinterpret_cast<uintptr_t>(bytes.data());
  const uintptr_t to = from + bytes.size();
  for (const Slot& slot : g_slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || from < begin || to > end) continue;
    // Only pages wholly inside the range (the file's last page counts as
    // whole): a page shared with bytes before or after it may be wanted.
    const uintptr_t first = (from + page - 1) & ~(page - 1);
    const uintptr_t last = to + page > end ? end : to & ~(page - 1);
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    return;
  }
}

bool MappedFile::Shrunk() const {
  return slot_ >= 0 && g_slots[slot_].shrunk.load(std::memory_order_acquire);
}

MappedFile::~MappedFile() {
  if (data_ == nullptr) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  Slot& slot = g_slots[slot_];
  slot.begin.store(0, std::memory_order_release);
  slot.end.store(0, std::memory_order_release);
  munmap(const_cast<uint8_t*>(data_), length_);
}

}  // namespace quire::import
