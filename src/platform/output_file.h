// The file services of one output command: create or replace a file, write
// it through a 1,024-byte buffer, then commit it or abandon it.
//
// A new name gets a new file, written in place. An existing regular file is
// replaced without being touched until the new text is whole: the text goes
// to a temporary file in the same folder (the folder of the link's target
// when the name is a symbolic link), which takes the old file's mode and,
// where allowed, its owner and group, and is synced and renamed over the old
// file only when all of it was written and closed. Where that cannot be done
// (the folder may not be written, a sticky folder holds another user's file,
// the file has more than one name) the old file is truncated and written in
// place, as a new one is.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quire::platform {

inline constexpr size_t kOutputBufferSize = 1024;

class OutputFile {
 public:
  OutputFile() = default;
  // A file still open here is closed; a temporary file is removed, so that
  // a command that ends half-way leaves the old file as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing. Only a regular file, or a name free for one,
  // is taken: a folder, FIFO, socket or device is refused before anything is
  // opened, and so is an existing file that may not be written. False when
  // nothing could be opened (errno tells why).
  bool Create(const std::string& path);
  // Whether an existing file is being replaced through a temporary file, so
  // that it stays as it was until Commit.
  bool ReplacesSafely() const { return !temporary_.empty(); }
  // Puts one byte into the buffer, writing the buffer out when it is full;
  // false when that write failed (the buffer is emptied either way, so that
  // a failure is reported once).
  bool Put(uint8_t b);
  // Writes the buffered part and closes; a replacement is then synced and
  // renamed over the old file. False when any of it failed: a replacement's
  // temporary file is then removed and the old file stays; a file written in
  // place is kept as far as it was written.
  bool Commit();
  // Closes after a failed write: a replacement's temporary file is removed
  // and the old file stays; a file written in place is kept as far as it
  // was written (what the buffer holds is tried once more).
  void CloseAfterFailure();
  // Closes and removes what was written: a replacement's temporary file (the
  // old file stays) or the file written in place. False when the close or
  // the removal failed.
  bool Abandon();

  // For tests: the temporary file's name while a replacement is open.
  const std::string& temporary() const { return temporary_; }

 private:
  bool Flush();
  bool CreateInPlace(const std::string& path);
  bool CloseFd();

  int fd_ = -1;
  std::string path_;       // the file written in place, or the one replaced
  std::string temporary_;  // the file written while path_ is replaced
  uint8_t buffer_[kOutputBufferSize] = {};
  size_t used_ = 0;
};

}  // namespace quire::platform
