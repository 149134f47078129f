// Writes a document (the model of store/document.h) as a stored document
// image: the header, the metadata, the block index and the lines in
// independent zstd blocks of at most 16 KB (layout in store/document_layout.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/document.h"
#include "store/document_layout.h"

namespace quire::bind {

enum class DictionaryChoice { kNever, kAlways, kWhenSmaller };

struct DocumentImageOptions {
  // Level 19: on GPL-3 38.9 % against 41.7 % at level 3; 22 gains nothing more.
  int level = 19;
  // Tried from 8 blocks up and kept when the image comes out smaller.
  DictionaryChoice dictionary = DictionaryChoice::kWhenSmaller;
  uint32_t block_plain = store::doc::kMaxBlockPlain;  // 1..16 KB; tests use less
};

struct DocumentImageStats {
  uint64_t text_bytes = 0;      // the lines' text, one line end each
  uint64_t plain_bytes = 0;     // the line stream (records with their runs)
  uint64_t image_bytes = 0;     // the whole image
  uint64_t block_count = 0;
  uint64_t dictionary_bytes = 0;
  uint64_t metadata_bytes = 0;  // stored
  uint64_t index_bytes = 0;
};

// The image of a well-formed document (store::DocumentFaults empty), or an
// empty vector with *error naming the first fault.
std::vector<uint8_t> WriteDocumentImage(const store::Document& d, const DocumentImageOptions& o,
                                        std::string* error, DocumentImageStats* stats = nullptr);

}  // namespace quire::bind
