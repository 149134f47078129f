// The output file of one command: a new file written in place, an existing
// one replaced through a temporary file beside it, renamed over it only when
// the new text is whole.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace quire::platform {
namespace {

// The longest part of the old name that goes into the temporary file's
// name, which must stay within the folder's name limit.
constexpr size_t kNamePartMax = 200;

// The name a link finally leads to; the name itself when it is no link.
bool ResolveLink(const std::string& path, std::string* target) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) {
    *target = path;
    return true;
  }
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  *target = resolved;
  std::free(resolved);
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a file of another user in a sticky folder (such as /tmp) is in
// the way: the rename would be refused there.
bool StickyFolderBlocksRename(const std::string& folder, const struct stat& file) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return true;
  const uid_t me = ::geteuid();
  return (st.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && st.st_uid != me;
}

// Makes the folder's entry for the renamed file durable; a failure here
// leaves a whole file either way, so it is not reported.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool OutputFile::CreateInPlace(const std::string& path) {
  // O_NONBLOCK keeps a FIFO put there in between from holding up the open.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool OutputFile::Create(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return CreateInPlace(path);  // a new file
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // The old file must be one that may be written: a read-only file stays
  // refused, although a rename could replace it.
  const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) return false;
  const bool regular = ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
  ::close(probe);
  if (!regular) {
    errno = EINVAL;
    return false;
  }

  std::string target;
  if (!ResolveLink(path, &target) || st.st_nlink > 1) return CreateInPlace(path);
  const std::string folder = FolderOf(target);
  if (StickyFolderBlocksRename(folder, st)) return CreateInPlace(path);

  std::string name = BaseOf(target).substr(0, kNamePartMax);
  std::string pattern = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder that may not be written: the old file is written in place.
    if (errno == EACCES || errno == EPERM || errno == EROFS) return CreateInPlace(path);
    return false;
  }
  // The owner first: a change of owner clears the set-user and set-group
  // bits, which the mode then puts back. Another owner is allowed to root
  // only; the group alone may still be one of ours.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // The temporary file keeps our own group.
    }
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0) {
    // mkostemp's 0600 stays; the text is still whole.
  }
  fd_ = fd;
  path_ = target;
  temporary_ = buffer.data();
  return true;
}

bool OutputFile::Flush() {
  size_t done = 0;
  bool ok = true;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
  return ok;
}

bool OutputFile::Put(uint8_t b) {
  if (used_ == kOutputBufferSize && !Flush()) return false;
  buffer_[used_++] = b;
  return true;
}

bool OutputFile::CloseFd() {
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return closed;
}

bool OutputFile::Commit() {
  bool ok = Flush();
  if (!ReplacesSafely()) return CloseFd() && ok;
  ok = ::fsync(fd_) == 0 && ok;
  ok = CloseFd() && ok;
  if (ok && ::rename(temporary_.c_str(), path_.c_str()) == 0) {
    temporary_.clear();
    SyncFolder(FolderOf(path_));
    return true;
  }
  ::unlink(temporary_.c_str());
  temporary_.clear();
  return false;
}

void OutputFile::CloseAfterFailure() {
  if (!ReplacesSafely()) {
    Flush();  // the close of a file written in place writes what it holds
    CloseFd();
    return;
  }
  used_ = 0;
  CloseFd();
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool OutputFile::Abandon() {
  used_ = 0;
  const bool closed = CloseFd();
  const std::string& written = ReplacesSafely() ? temporary_ : path_;
  const bool removed = ::unlink(written.c_str()) == 0;
  temporary_.clear();
  return closed && removed;
}

}  // namespace quire::platform
