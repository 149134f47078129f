// Tests an image against every rule a well-formed manuscript image keeps
// (field limits, chunk and line layout, section order, title pairing, line
// lengths, fragment entries) and names each violation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quire::bind {

// One message per violation (per-line faults of one kind are listed up to a
// few and then counted); empty for a well-formed image.
std::vector<std::string> CheckImage(std::span<const uint8_t> image);

}  // namespace quire::bind
