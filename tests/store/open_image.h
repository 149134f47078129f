// A fixture image built by the image writer and opened in a store, with helpers to damage it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bind/image_writer.h"
#include "store/manuscript.h"

namespace quire::testing {

// Owns the image bytes so that the store's view of them stays valid; not
// copyable for the same reason.
struct OpenImage {
  std::vector<uint8_t> bytes;
  store::ManuscriptStore store;

  explicit OpenImage(const bind::ImageDescription& d) {
    std::string error;
    bytes = bind::WriteImage(d, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    Reopen();
  }
  explicit OpenImage(std::vector<uint8_t> image) : bytes(std::move(image)) { Reopen(); }
  OpenImage(const OpenImage&) = delete;
  OpenImage& operator=(const OpenImage&) = delete;

  // Opens the store again, so that patched record bytes reach its copy.
  void Reopen() {
    std::string error;
    EXPECT_TRUE(store::OpenManuscript(store, bytes, &error)) << error;
  }
  // Patches image bytes (record, slot or fragment table) and reopens.
  void Put8(size_t at, uint8_t value) {
    bytes.at(at) = value;
    Reopen();
  }
  void Put16(size_t at, uint16_t value) {
    bytes.at(at) = static_cast<uint8_t>(value & 0xFF);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
    Reopen();
  }
  static size_t SlotOffset(int k) { return store::kRecordSize + (k - 1) * store::kSlotSize; }
  static size_t FragmentOffset(uint8_t code) {
    return store::kRecordSize + store::kSlotCount * store::kSlotSize + 6 * (code - 127);
  }

  std::string Located(uint16_t n) {
    auto line = store::LocateLine(store, n);
    return std::string(line.begin(), line.end());
  }
  std::string Decoded(uint16_t n, store::DecodeMode mode) {
    store::DecodeLine(store, n, mode);
    return store.line_buffer.str();
  }
};

inline bind::ImageDescription Lines(std::vector<std::string> lines) {
  bind::ImageDescription d;
  d.title = "Store fixture";
  d.lines = std::move(lines);
  return d;
}

// n lines "Line 1" .. "Line n".
inline bind::ImageDescription CountedLines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("Line " + std::to_string(i));
  return Lines(std::move(lines));
}

}  // namespace quire::testing
