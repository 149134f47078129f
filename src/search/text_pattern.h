// The search engine of documents: a pattern compiled once by PCRE2 and
// matched line by line in UTF-8 text that may hold bytes that are not UTF-8
// (they match nothing, and no match crosses them). A pattern is either
// literal text found case-insensitively, or a regular expression with smart
// case. Offsets are bytes of the line as it is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::search {

// Bytes [begin, end) of a line; empty where a regular expression matched
// no text (as "^" does).
struct TextMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TextMatch&) const = default;
};

enum class MatchStatus : uint8_t {
  kFound,
  kNone,
  // The engine gave up on this line (its match or memory limit: a pattern
  // that backtracks without end); nothing is known about a match.
  kGaveUp,
};

struct FindResult {
  MatchStatus status = MatchStatus::kNone;
  TextMatch match;
};

// Why a pattern does not compile: PCRE2's message, and the byte of the
// pattern where it stopped.
struct PatternError {
  std::string message;
  std::size_t offset = 0;
};

struct PatternResult;

// One compiled pattern with its matching scratch: one object serves one
// thread at a time (compile another for another thread).
class TextPattern {
 public:
  // Literal text, case-insensitive under full Unicode case folding: the
  // pattern and each line are folded first ("привет" finds "ПРИВЕТ",
  // "strasse" and "STRASSE" find "Straße", "ß" finds "SS"), and a hit covers
  // whole characters of the line ("s" alone does not find "ß"). No
  // character is special.
  static PatternResult Literal(std::string_view text, bool allow_jit = true);
  // A regular expression (PCRE2 syntax, UTF mode with Unicode properties:
  // \w, \b, \d and [[:alpha:]] know every script), with smart case: a
  // capital letter written in the pattern makes it case-sensitive, else it
  // matches caseless by simple case folding ("ß" matches "ẞ", not "SS").
  // Letters of escapes, property names, group names and verbs (\S, \p{Lu},
  // (?<Name>...), (*UCP)) are not written letters.
  static PatternResult Regex(std::string_view pattern, bool allow_jit = true);

  TextPattern(TextPattern&&) noexcept;
  TextPattern& operator=(TextPattern&&) noexcept;
  ~TextPattern();

  bool CaseSensitive() const;
  // Whether the pattern runs as machine code (PCRE2's JIT); the interpreter
  // otherwise, with the same results.
  bool UsesJit() const;

  // The first match that begins at or after byte `from`.
  FindResult FindFrom(std::string_view line, std::size_t from);
  // The last match that begins before byte `before`: the one a backward
  // search reaches first.
  FindResult FindBefore(std::string_view line, std::size_t before);
  // Every match of the line, left to right, none overlapping the one before
  // it, appended to out (for marking every hit on screen). kGaveUp keeps
  // the matches found before the engine gave up.
  MatchStatus FindAll(std::string_view line, std::vector<TextMatch>& out);

  // Matching many lines at once. A block is lines each ended by an LF (the
  // last one may have none), none of them holding CR, ESC or BS. RunsOnBlocks says whether
  // the pattern can be run on blocks (a regular expression run as machine
  // code, using nothing that would let a line's neighbours change what
  // matches in it: no \A, \z, \Z, \G, \K, verbs or option settings). The
  // pattern is then matched as written except that nothing of it matches an
  // LF, so that on a block it finds exactly what it finds line by line.
  bool RunsOnBlocks();
  // The first match that begins at or after byte `from` of the block, a
  // line's start: within one line, and the one FindFrom finds in that line
  // (a match may be empty at a line's end, the LF's place).
  FindResult FindInBlock(std::string_view block, std::size_t from);
  // The number of matches FindAll finds in the block's lines, added up;
  // kGaveUp when the engine gave up (the count is then unknown).
  MatchStatus CountInBlock(std::string_view block, uint64_t* count);

 private:
  struct Engine;
  explicit TextPattern(std::unique_ptr<Engine> engine);
  static PatternResult Make(std::string_view pattern, uint32_t options, bool literal,
                            bool case_sensitive, bool allow_jit);
  std::unique_ptr<Engine> engine_;
};

struct PatternResult {
  std::optional<TextPattern> pattern;
  PatternError error;  // when there is no pattern
};

}  // namespace quire::search
