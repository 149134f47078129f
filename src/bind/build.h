// Builds a manuscript image from a source: parse, compress, lay the lines out
// in the six chunk slots, and write the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bind/source.h"

namespace quire::bind {

struct BuildFigures {
  int lines = 0;
  size_t plain_bytes = 0;   // the lines uncompressed, a carriage return each
  size_t stored_bytes = 0;  // the lines as stored, markers and carriage returns included
};

struct BuildOutcome {
  std::vector<uint8_t> image;  // kImageSize bytes, empty when errors were found
  BuildFigures figures;
  std::vector<SourceError> errors;
};

BuildOutcome BuildImage(std::string_view source_text);

// "1234 lines, 56789 plain bytes, 34567 stored bytes, saving 39.1%"
std::string FormatFigures(const BuildFigures& f);

// The same figures for a document image (format 2): its lines, the lines'
// text with one line end each, and the whole image as stored (header,
// metadata, index and style runs included), followed by " (format 2)".
std::string FormatDocumentFigures(uint64_t lines, uint64_t text_bytes, uint64_t image_bytes);

// Lays stored lines out in the slots, each slot filled as far as it goes.
// On success *chunk_starts holds the line numbers (from 1) that open chunks
// 2 and on; false when the lines need more than six slots, with
// *first_unplaced the index (from 0) of the first line that found no room.
bool PackChunks(const std::vector<std::string>& stored_lines, std::vector<uint16_t>* chunk_starts,
                size_t* first_unplaced);

}  // namespace quire::bind
