// Writes a complete manuscript image from a description: the control record,
// the six chunk slots and the fragment table, every byte without meaning
// filled as the authoring tool fills it (73 in the record, 32 in the slots).
// Tests build their fixture images with it; the binder writes with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store/image_layout.h"

namespace quire::bind {

struct ImageDescription {
  uint8_t left_margin = 0;
  uint8_t default_scheme = 0;
  std::string title;                      // ManuscriptTitle, cp437 bytes
  std::vector<std::string> headings;      // MenuHeading 1..3
  uint8_t menu_colour_set = 1;
  std::vector<std::string> menu_titles;   // MenuTitles 1..56, stored as given
  std::vector<std::string> lines;         // stored bytes of each line, no CR
  std::vector<uint16_t> sections;         // SectionTable entries
  uint8_t compression_flag = 0;
  std::vector<std::string> info_lines;    // InfoLines 1..10
  uint8_t output_permission = 3;
  // Fragment of code 127 + i; an empty entry is written as length 0, zeros.
  std::array<std::string, store::kFragmentCount> fragments;
  // Optional: line numbers that must begin a new chunk (at most five, rising).
  std::vector<uint16_t> chunk_starts;
};

// The kImageSize bytes of the image, or an empty vector with *error set when
// the description does not fit (too many lines, sections, titles, strings
// over their limits, a line holding a carriage return, text beyond the six
// slots, bad chunk starts).
std::vector<uint8_t> WriteImage(const ImageDescription& d, std::string* error);

}  // namespace quire::bind
