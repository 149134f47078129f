// Writes a manuscript image back as a source in the binder's own syntax: the
// record's fields as directives, then every line decoded, with styles and
// hidden marks as markup and sections where they begin.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quire::bind {

// The UTF-8 source for an image of exactly store::kImageSize bytes. What the
// syntax cannot say exactly (a value outside its limits, a byte no source
// can hold, sections out of order) is written as near as it goes and named
// in *warnings; with no warning, building the source gives back every field
// and every decoded line.
std::string DumpImage(std::span<const uint8_t> image, std::vector<std::string>* warnings);

}  // namespace quire::bind
