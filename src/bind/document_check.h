// Tests a stored document image against every rule a well-formed one keeps
// and names each violation: the header and its regions (in order, apart,
// filling the image), the metadata, the block index against the records the
// blocks really hold, every block decoding, every record parsing, the line
// count, and every line's runs and every section by the model's rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quire::bind {

// One message per violation (faults of one kind are listed up to a few and
// then counted); empty for a well-formed image.
std::vector<std::string> CheckDocumentImage(std::span<const uint8_t> image);

}  // namespace quire::bind
