// Builds a manuscript image from a source: parse, compress, lay out, write.
#include "bind/build.h"

#include <cstdio>

#include "bind/compressor.h"
#include "bind/image_writer.h"
#include "store/manuscript.h"

namespace quire::bind {

// BuildImage drives one ImageDescription through parsing, compression, packing and writing, and
// stops at the first stage that reports an error. CompressDescription replaces the lines in place,
// so packing comes after it and measures stored lines. PackChunks fills slots greedily, counting
// one byte per line for its carriage return, and gives up when the last slot is full or a line
// exceeds a whole slot. The formatting functions share one helper for their figures.
bool PackChunks(const std::vector<std::string>& stored_lines, std::vector<uint16_t>* chunk_starts,
                size_t* first_unplaced) {
  chunk_starts->clear();
  size_t used = 0;
  int slot = 1;
  for (size_t i = 0; i < stored_lines.size(); ++i) {
    const size_t need = stored_lines[i].size() + 1;
    if (used + need > store::kSlotSize) {
      if (slot == store::kSlotCount || need > store::kSlotSize) {
        *first_unplaced = i;
        return false;
      }
      ++slot;
      chunk_starts->push_back(static_cast<uint16_t>(i + 1));
      used = 0;
    }
    used += need;
  }
  return true;
}

BuildOutcome BuildImage(std::string_view source_text) {
  BuildOutcome out;
  ParsedSource parsed = ParseSource(source_text, &out.errors);
  if (!out.errors.empty()) return out;

  ImageDescription& d = parsed.image;
  out.figures.lines = static_cast<int>(d.lines.size());
  // Taken before CompressDescription overwrites the lines; afterwards the plain size could no
  // longer be measured.
  out.figures.plain_bytes = StoredBytes(d.lines);
  CompressDescription(&d);
  out.figures.stored_bytes = StoredBytes(d.lines);

  size_t unplaced = 0;
  if (!PackChunks(d.lines, &d.chunk_starts, &unplaced)) {
    char figures[160];
    std::snprintf(figures, sizeof figures,
                  "the text does not fit: its %zu stored bytes need more than the six slots of "
                  "%zu bytes; this is the first line that finds no room",
                  out.figures.stored_bytes, store::kSlotSize);
    // The index of the unplaced line counts from 0 over the image's lines; line_origin turns it
    // into the place in the source.
    out.errors.push_back({parsed.line_origin[unplaced], figures});
    return out;
  }

  std::string error;
  out.image = WriteImage(d, &error);
  if (out.image.empty()) out.errors.push_back({1, "cannot write the image: " + error});
  return out;
}

namespace {

std::string Figures(uint64_t lines, uint64_t plain, uint64_t stored) {
  // For 200 plain and 150 stored bytes this gives 25.0. It goes negative when the stored form is
  // larger, and an empty text gives 0.0 instead of dividing by zero.
  const double saving =
      plain == 0 ? 0.0
                 : 100.0 * (static_cast<double>(plain) - static_cast<double>(stored)) /
                       static_cast<double>(plain);
  char text[160];
  std::snprintf(text, sizeof text,
                "%llu %s, %llu plain bytes, %llu stored bytes, saving %.1f%%",
                static_cast<unsigned long long>(lines), lines == 1 ? "line" : "lines",
                static_cast<unsigned long long>(plain), static_cast<unsigned long long>(stored),
                saving);
  return text;
}

}  // namespace

std::string FormatFigures(const BuildFigures& f) {
  return Figures(static_cast<uint64_t>(f.lines), f.plain_bytes, f.stored_bytes);
}

std::string FormatDocumentFigures(uint64_t lines, uint64_t text_bytes, uint64_t image_bytes) {
  return Figures(lines, text_bytes, image_bytes) + " (format 2)";
}

}  // namespace quire::bind
