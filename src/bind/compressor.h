// Chooses the fragment table for a manuscript's text and encodes its lines
// with it: frequent runs of 2 to 5 characters become one fragment code byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bind/image_writer.h"

namespace quire::bind {

using FragmentList = std::array<std::string, 128>;  // code 127 + i

inline constexpr int kMinFragment = 2;
inline constexpr int kMaxFragment = 5;

// Whether a character may be part of a fragment: not the tab, a style code,
// the hidden mark, the carriage return or a byte from 127 up, all of which
// keep their own meaning in stored text.
bool CanBeInFragment(uint8_t b);

// Whether a plain line must be stored as a literal line under compression:
// it holds a byte from 127 to 254 (a fragment code otherwise; 255 is always a
// character), or begins with byte 1 (which would be read as the marker).
bool NeedsLiteralLine(std::string_view plain);

// Picks up to 128 fragments that save most on the given plain lines (literal
// lines are left out), deterministically; unused entries are empty.
FragmentList ChooseFragments(const std::vector<std::string>& plain_lines);

// Encodes plain lines with a fragment list: the longest fragment that matches
// at each position, else the character itself; literal lines get the marker
// and stay as they are.
class LineEncoder {
 public:
  explicit LineEncoder(const FragmentList& fragments);
  std::string Encode(std::string_view plain) const;

 private:
  std::unordered_map<uint64_t, uint8_t> codes_;
};

// With compression_flag set, chooses the fragments and replaces every line
// by its encoded form; without it, leaves the lines plain and the table
// empty.
void CompressDescription(ImageDescription* d);

// Bytes a list of lines takes in the slots, a carriage return each.
size_t StoredBytes(const std::vector<std::string>& lines);

}  // namespace quire::bind
