// Whole-file reads, and writes through a temporary file renamed into place.
#include "bind/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace quire::bind {
namespace {

std::string Reason() { return std::strerror(errno); }

// A write to DIR/NAME goes through DIR/.NAME.part-PID-XXXXXX: PID is the
// writing process's, XXXXXX what mkstemp makes unique.
std::string TempPrefix(const std::string& name) { return "." + name + ".part-"; }

// The pid in a temporary file name of ours for name, or 0 when the file name
// is not one.
pid_t TempOwner(std::string_view entry, const std::string& name) {
  const std::string prefix = TempPrefix(name);
  if (!entry.starts_with(prefix)) return 0;
  entry.remove_prefix(prefix.size());
  constexpr size_t kUnique = 6;
  const size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || entry.size() != dash + 1 + kUnique)
    return 0;
  pid_t pid = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (entry[i] < '0' || entry[i] > '9') return 0;
    pid = pid * 10 + (entry[i] - '0');
  }
  for (const char ch : entry.substr(dash + 1)) {
    const bool unique_char = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    if (!unique_char) return 0;
  }
  return pid;
}

// Removes the temporary files an earlier write to dir/name left behind when
// it was killed: only regular files of our naming, of this user, whose
// process is gone (this process has written none yet). A file whose process
// still runs, or whose pid was taken by another process since, is left.
void RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* e = ::readdir(d)) {
    const pid_t pid = TempOwner(e->d_name, name);
    if (pid <= 0) continue;
    if (pid != self && !(::kill(pid, 0) != 0 && errno == ESRCH)) continue;
    const std::string path = dir + e->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    ::unlink(path.c_str());
  }
  ::closedir(d);
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + path + ": " + Reason();
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    *error = "cannot read " + path + ": it is a directory";
    return false;
  }
  const auto too_large = [&] {
    ::close(fd);
    bytes->clear();
    *error = "cannot read " + path + ": larger than " + std::to_string(kMaxInputBytes >> 20) +
             " MiB, more than any source, image or reader can be";
    return false;
  };
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxInputBytes)
    return too_large();
  uint8_t buffer[1 << 16];
  for (;;) {
    if (bytes->size() > kMaxInputBytes) return too_large();
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "cannot read " + path + ": " + Reason();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  ::close(fd);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, bool executable,
                 std::string* error) {
  // Renaming over a device node, FIFO or socket would replace it with a
  // regular file; a directory cannot be replaced at all.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = "cannot write " + path + ": " +
             (S_ISDIR(st.st_mode) ? "it is a directory" : "not a regular file");
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  RemoveStaleTemporaries(dir, name);
  std::string temp = dir + TempPrefix(name) + std::to_string(::getpid()) + "-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = "cannot write " + path + ": " + Reason();
    return false;
  }
  const auto fail = [&](const std::string& what) {
    *error = "cannot write " + path + ": " + what;
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Reason());
    }
    done += static_cast<size_t>(n);
  }
  mode_t mode = 0755;
  if (!executable) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return fail(Reason());
  if (::fsync(fd) != 0) return fail(Reason());
  if (::close(fd) != 0) {
    *error = "cannot write " + path + ": " + Reason();
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + Reason();
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace quire::bind
