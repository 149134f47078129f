// The find of documents: one literal pattern, compiled once per search, run
// over the lines the scan hands it.
#include "search/document_search.h"

#include "base/cp437.h"
#include "base/utf8.h"

namespace quire::search {

std::string PromptTextAsUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char ch : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(ch)));
  return out;
}

DocumentFinder::DocumentFinder(std::string_view utf8_text) {
  if (utf8_text.empty()) return;
  PatternResult made = TextPattern::Literal(utf8_text);
  if (made.pattern) pattern_ = std::move(made.pattern);
}

std::optional<TextMatch> DocumentFinder::FindInLine(store::DocumentStore& doc, uint64_t n,
                                                    uint64_t from) {
  if (!pattern_) return std::nullopt;
  const std::string_view text = doc.Line(n).text;
  if (from > text.size()) return std::nullopt;
  const FindResult found = pattern_->FindFrom(text, static_cast<size_t>(from));
  // A literal pattern never matches empty text; a hit always moves R on.
  if (found.status != MatchStatus::kFound || found.match.end <= found.match.begin)
    return std::nullopt;
  return found.match;
}

}  // namespace quire::search
