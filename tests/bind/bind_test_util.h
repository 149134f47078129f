// Helpers shared by the binder's tests: building a source that must build,
// and reading an image back through the store's decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bind/build.h"
#include "store/manuscript.h"

namespace quire::bind::testing {

// The image of a source that must build without error.
inline std::vector<uint8_t> MustBuild(std::string_view source) {
  BuildOutcome out = BuildImage(source);
  for (const SourceError& e : out.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
  return std::move(out.image);
}

// The first error of a source that must fail, as "LINE: message".
inline std::string FirstError(std::string_view source) {
  const BuildOutcome out = BuildImage(source);
  if (out.errors.empty()) return "(built)";
  return std::to_string(out.errors[0].line) + ": " + out.errors[0].message;
}

// Every line of an image decoded by the store in the given mode.
inline std::vector<std::string> DecodedLines(const std::vector<uint8_t>& image,
                                             store::DecodeMode mode) {
  store::ManuscriptStore s;
  std::string error;
  if (!store::OpenManuscript(s, image, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  std::vector<std::string> lines;
  for (int n = 1; n <= store::TotalLines(s); ++n) {
    store::DecodeLine(s, static_cast<uint16_t>(n), mode);
    lines.push_back(s.line_buffer.str());
  }
  return lines;
}

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace quire::bind::testing
