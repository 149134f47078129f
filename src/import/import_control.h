// How far a long import has come, and the caller's wish to stop it: a
// Markdown document is fed to its parser in pieces, its tree read and its
// blocks laid out in steps, and cancel is looked at between them, so that a
// stopped import ends within a piece. The parser's last step, the inline
// parse of the whole tree, is one call of its library: only a document of
// stop_inside_from bytes or more can be stopped inside it (see below).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quire::import {

struct ImportControl {
  // done of total, in units of the text's bytes weighted by the time each
  // step takes (ImportDocument sets total); any pointer may be null.
  std::atomic<uint64_t>* done = nullptr;
  std::atomic<uint64_t>* total = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  // A second reason to stop, set by whoever no longer wants the result
  // without waiting for the import to end (a document no place keeps).
  const std::atomic<bool>* abandon = nullptr;
  // The bytes handed to the parser at a time (a test feeds tiny pieces).
  size_t piece_bytes = 256u << 10;
  // From this size on, the parser's last step can be stopped inside too:
  // its memory then comes from an arena, which costs some 15% of the
  // parse; below it that step takes some 60 ms at most.
  size_t stop_inside_from = 2u << 20;

  bool Active() const { return done != nullptr || CanStop(); }
  bool CanStop() const { return cancel != nullptr || abandon != nullptr; }
  bool Cancelled() const {
    return (cancel != nullptr && cancel->load(std::memory_order_relaxed)) ||
           (abandon != nullptr && abandon->load(std::memory_order_relaxed));
  }
  void Total(uint64_t n) const {
    if (total != nullptr) total->store(n, std::memory_order_relaxed);
  }
  void Done(uint64_t n) const {
    if (done != nullptr) done->store(n, std::memory_order_relaxed);
  }
};

// The steps of a Markdown import and their weights, in parts of the text's
// size, as measured on long documents: the blocks fed (1), the inlines
// parsed at the end (4), the tree read into blocks (2), the layout (2).
inline constexpr uint64_t kFeedWeight = 1;
inline constexpr uint64_t kFinishWeight = 4;
inline constexpr uint64_t kTreeWeight = 2;
inline constexpr uint64_t kLayoutWeight = 2;
inline constexpr uint64_t kMarkdownWeight = kFeedWeight + kFinishWeight + kTreeWeight + kLayoutWeight;

}  // namespace quire::import
