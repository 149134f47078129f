// The find of documents: the typed text found literally and
// case-insensitively in a document's lines, by the search engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "search/text_pattern.h"
#include "store/document.h"

namespace quire::search {

// The text typed at the prompt (code page 437 bytes) in UTF-8, the form in
// which a document holds its characters.
std::string PromptTextAsUtf8(std::string_view cp437);

// A hit: bytes [match.begin, match.end) of line `line`.
struct DocumentHit {
  uint64_t line = 0;
  TextMatch match;
};

// The typed text as a literal pattern, found case-insensitively under full
// Unicode case folding ("привет" finds "ПРИВЕТ"; "strasse" finds "Straße"
// and "ß" finds "SS"), across style runs (they lie beside the text), in
// lines that may hold bytes that are not UTF-8. An empty text finds nothing.
class DocumentFinder {
 public:
  explicit DocumentFinder(std::string_view utf8_text);

  // The first hit in line n of doc that begins at or after byte `from`.
  std::optional<TextMatch> FindInLine(store::DocumentStore& doc, uint64_t n, uint64_t from);

 private:
  std::optional<TextPattern> pattern_;
};

}  // namespace quire::search
