// Bytes kept in chunks that never move, for the sources that cannot read
// their text again (a pipe, a decompressor, the part a followed file grew
// by). The store grows by adding a chunk, never by reallocating, so a long
// input costs no copying and no moment of twice its size, and a view into
// it stays valid while its chunk is kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <span>

namespace quire::import {

class ByteChunks {
 public:
  // Chunks start small, so that a short input takes little memory, and
  // double up to kLargestChunk.
  static constexpr size_t kFirstChunk = 16 << 10;
  static constexpr size_t kLargestChunk = 1 << 20;

  // The free room after the last byte, a new chunk when the last is full.
  // Empty when memory ran out (nothing kept is lost then).
  std::span<uint8_t> Room() {
    if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) {
      try {
        Chunk c;
        c.capacity = next_capacity_;
        c.data.reset(new uint8_t[c.capacity]);
        c.start = size_;
        chunks_.push_back(std::move(c));
      } catch (const std::bad_alloc&) {
        return {};
      }
      next_capacity_ = std::min(next_capacity_ * 2, kLargestChunk);
    }
    Chunk& last = chunks_.back();
    return {last.data.get() + last.used, last.capacity - last.used};
  }

  // The first n bytes of the last Room() now hold data.
  void Commit(size_t n) {
    chunks_.back().used += n;
    size_ += n;
  }

  // At most max bytes from offset on, up to the end of the chunk that holds
  // offset; empty at or past the end or before what is still kept.
  std::span<const uint8_t> View(uint64_t offset, size_t max) const {
    if (offset >= size_ || chunks_.empty() || offset < chunks_.front().start) return {};
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                               [](uint64_t off, const Chunk& c) { return off < c.start; });
    const Chunk& c = *std::prev(it);
    const size_t at = static_cast<size_t>(offset - c.start);
    return {c.data.get() + at, std::min(max, c.used - at)};
  }

  // Every byte ever committed, kept or forgotten.
  uint64_t size() const { return size_; }

  // Frees the full chunks that end at or before offset.
  void ForgetBefore(uint64_t offset) {
    while (!chunks_.empty() && chunks_.front().used == chunks_.front().capacity &&
           chunks_.front().start + chunks_.front().used <= offset)
      chunks_.pop_front();
  }

 private:
  struct Chunk {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
    size_t used = 0;
    uint64_t start = 0;  // offset of the chunk's first byte
  };
  std::deque<Chunk> chunks_;
  uint64_t size_ = 0;
  size_t next_capacity_ = kFirstChunk;
};

}  // namespace quire::import
