// The largest manuscript an image holds, for the search and output
// benchmarks: 16,800 lines filling the six chunk slots, each line a number
// and fourteen fragment codes that decode to five letters each.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bind/image_writer.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "store/manuscript.h"
#include "reader/program.h"
#include "reader/session.h"

namespace quire::bench {

inline bind::ImageDescription LargestManuscript() {
  bind::ImageDescription d;
  d.title = "Largest manuscript";
  d.compression_flag = 1;
  d.output_permission = 3;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // Fragments of the letters a to p and a blank: no search key of the
  // benchmarks (letters q to z) can match.
  for (std::string& f : d.fragments) {
    f.clear();
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>('a' + next() % 16));
    f.push_back(' ');
  }
  d.lines.reserve(store::kMaxLines);
  for (int n = 1; n <= store::kMaxLines; ++n) {
    std::string line = "L" + std::to_string(100000 + n).substr(1) + " ";  // 7 bytes
    for (int i = 0; i < 14; ++i) line.push_back(static_cast<char>(127 + next() % 128));
    d.lines.push_back(line);
  }
  return d;
}

// A reader started on the image and left at its command loop, ready for a
// command to be run on it directly.
template <typename Backend>
struct StartedReader {
  explicit StartedReader(const std::vector<uint8_t>& image) : image_bytes(image) {
    pc = std::make_unique<platform::Pc>(backend);
    reader = std::make_unique<reader::Session>(*pc, image_bytes);
    reader::RunProgram(*reader);  // ends at the first key wait
  }
  // Runs f with the keys added to the backend since; false when the program
  // ended (the key script ran out) instead of returning.
  template <typename F>
  bool Command(F f) {
    try {
      f(*reader);
    } catch (const platform::ProgramEnd&) {
      return false;
    }
    return true;
  }

  Backend backend;
  std::vector<uint8_t> image_bytes;
  std::unique_ptr<platform::Pc> pc;
  std::unique_ptr<reader::Session> reader;
};

inline std::vector<uint8_t> LargestImage() {
  std::string error;
  std::vector<uint8_t> image = bind::WriteImage(LargestManuscript(), &error);
  if (image.empty()) throw std::runtime_error("largest manuscript: " + error);
  return image;
}

}  // namespace quire::bench
