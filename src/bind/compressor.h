// Chooses the fragment table for a manuscript's text and encodes its lines
// with it: frequent runs of 2 to 5 characters become one fragment code byte,
// and frequent characters from 127 up get entries of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bind/image_writer.h"

namespace quire::bind {

using FragmentList = std::array<std::string, 128>;  // code 127 + i

inline constexpr int kMinFragment = 2;
inline constexpr int kMaxFragment = 5;

// Whether a character may be part of a fragment: not the tab, a style code,
// the hidden mark or the carriage return, which keep their own meaning in
// stored text (a fragment expands to characters only).
bool CanBeInFragment(uint8_t b);

// The fragment table as a tree of characters, for finding every entry that
// matches at a position of a line in one walk.
struct FragmentTrie {
  std::vector<std::array<int16_t, 256>> child;  // node 0 is the root; 0: no child
  std::vector<uint8_t> code;                    // per node: its entry's code, 0 for none

  FragmentTrie();
  void Add(std::string_view fragment, uint8_t fragment_code);
};

// Work arrays of one line's encoding, per position: the cheapest cost of the
// rest of the line, how many characters the first step takes, and the byte
// it stores.
struct ParseScratch {
  std::vector<int> cost;
  std::vector<uint8_t> take;
  std::vector<uint8_t> out;
};

// How hard the table choice works: kBest for a book, where every byte saved
// counts; kQuick for a document the reader opens, which needs its text to
// fit the slots soon: the choice looks at a smaller sample of the lines.
enum class TableChoice { kBest, kQuick };

// Picks up to 128 entries that save most on the given plain lines,
// deterministically; unused entries are empty. Runs of 2 to 5 characters are
// scored by what they save under the optimal encoding, re-scored after every
// choice; characters from 127 to 254 get single-character entries where
// making their lines encodable saves more than the fragments they displace.
FragmentList ChooseFragments(const std::vector<std::string>& plain_lines,
                             TableChoice how = TableChoice::kBest);

// Encodes plain lines with a fragment list: the shortest stored form, found
// by dynamic programming over the line's positions. A line is stored literal
// (the marker, then its bytes unchanged) only when it has no other form: a
// character from 127 to 254, or byte 1 first, that no entry covers.
class LineEncoder {
 public:
  explicit LineEncoder(const FragmentList& fragments);
  std::string Encode(std::string_view plain) const;
  // Whether Encode stores the line literal.
  bool StoresLiteral(std::string_view plain) const;

 private:
  FragmentTrie trie_;
  mutable ParseScratch scratch_;
};

// Every line encoded with the table, in order. Many lines are shared out
// among a few threads, each with an encoder of its own; the result is the
// same as encoding them one by one.
std::vector<std::string> EncodeLines(const FragmentList& fragments,
                                     const std::vector<std::string>& plain_lines);

// With compression_flag set, chooses the fragments and replaces every line
// by its encoded form; without it, leaves the lines plain and the table
// empty.
void CompressDescription(ImageDescription* d);

// Bytes a list of lines takes in the slots, a carriage return each.
size_t StoredBytes(const std::vector<std::string>& lines);

}  // namespace quire::bind
