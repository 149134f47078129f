// Whole-file reads and writes for the binder. A written file appears only
// when it is complete: it is written beside its target under a temporary
// name and renamed over it, so an error never leaves a file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quire::bind {

// No input the binder reads (a source that fits an image, an image, a reader
// with one bound in) comes near this; anything larger is refused, and the
// read stops there, so an endless input such as /dev/zero ends at once.
inline constexpr size_t kMaxInputBytes = size_t{64} << 20;

// Reads a whole file of at most kMaxInputBytes; false with a message that
// states the limit for a larger one.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Whether the two names are one file (same device and inode); false when
// either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Writes bytes to path through a temporary file in the same directory,
// named .NAME.part-PID-XXXXXX after the writing process; the temporary files
// of earlier writes to path whose process is gone (killed during the write)
// are removed first.
// Executables get mode 0755, other files 0666 less the umask. Path must be a
// new name or a regular file: a directory, device, FIFO or socket there is
// refused and left untouched.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, bool executable,
                 std::string* error);

}  // namespace quire::bind
