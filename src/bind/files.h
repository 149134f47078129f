// Whole-file reads and writes for the binder. A written file appears only
// when it is complete: it is written beside its target under a temporary
// name and renamed over it, so an error never leaves a file behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quire::bind {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Writes bytes to path through a temporary file in the same directory.
// Executables get mode 0755, other files 0666 less the umask.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, bool executable,
                 std::string* error);

}  // namespace quire::bind
