// A regular file mapped read-only into memory, safe against the file
// shrinking beneath the mapping.
//
// When a mapped file is cut shorter by another program, touching a mapped
// page that now lies wholly past its end raises SIGBUS, which would end the
// reader wherever it happens to look at the text (drawing, searching). A
// process-wide SIGBUS handler knows the mapped ranges: a fault inside one of
// them replaces the rest of that range with zero pages and marks the mapping
// as shrunk, so the access reads NUL bytes instead of crashing; the owner
// notices the mark (and the smaller size) at its next look. A fault anywhere
// else goes on to the handler that was there before, or to the default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quire::import {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the first `length` bytes of fd (length > 0). False with errno set
  // when the system refuses (no address space left, a file that cannot be
  // mapped); the object then stays empty.
  bool Map(int fd, uint64_t length);

  std::span<const uint8_t> bytes() const { return {data_, length_}; }

  // Whether a page of the mapping was found past the file's end (and now
  // reads as zeros). Safe to ask at any time.
  bool Shrunk() const;

 private:
  const uint8_t* data_ = nullptr;
  size_t length_ = 0;
  int slot_ = -1;  // this mapping's entry in the handler's table
};

// Lets the whole pages of `bytes` that lie inside one mapped file go from
// the process's memory once they have been read through (a count of the
// lines, a scan for a byte): they stay in the system's file cache and are
// read again when next touched. Bytes that are not of a mapped file (a
// pipe's text in memory) are left as they are.
void ReleaseMappedPages(std::span<const uint8_t> bytes);

// Installs the SIGBUS handler again when other code (the terminal back end)
// has put its own in place since, keeping that one for faults outside the
// mapped files. Mapping a file installs it too.
void GuardMappedFiles();

}  // namespace quire::import
