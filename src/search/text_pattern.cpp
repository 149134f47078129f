// Literal and regular-expression patterns on PCRE2's 8-bit library, in UTF
// mode with Unicode properties, matching lines that may hold invalid UTF-8.
#include "search/text_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <optional>
#include <string>
#include <new>

#include "base/unicode_text.h"

namespace quire::search {
namespace {

constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

// Whether a regular expression writes a capital letter to match: letters of
// escapes (\S, \W, \xFF, \p{Lu}, \cA, \N{U+41}, \k<Name>), of group names
// and references, of verbs ((*UCP), (*MARK:X)), comments and callouts are
// not; letters quoted by \Q...\E are.
bool WritesCapital(std::string_view p) {
  const std::size_t n = p.size();
  std::size_t i = 0;
  const auto skip_past = [&](char close) {
    const std::size_t k = p.find(close, i);
    i = k == std::string_view::npos ? n : k + 1;
  };
  const auto capital_in = [](std::string_view text) {
    for (std::size_t k = 0; k < text.size();) {
      char32_t c;
      const std::size_t length = DecodeUtf8(text, k, c);
      if (length != 0 && IsCapitalLetter(c)) return true;
      k += length == 0 ? 1 : length;
    }
    return false;
  };
  while (i < n) {
    const char b = p[i];
    if (b == '\\' && i + 1 < n) {
      const char e = p[i + 1];
      if (static_cast<unsigned char>(e) >= 0x80) {  // an escaped character stands for itself
        ++i;
        continue;
      }
      i += 2;
      switch (e) {
        case 'Q': {
          const std::size_t k = p.find("\\E", i);
          if (capital_in(p.substr(i, k == std::string_view::npos ? n - i : k - i))) return true;
          i = k == std::string_view::npos ? n : k + 2;
          break;
        }
        case 'p':
        case 'P':
        case 'x':
        case 'o':
        case 'N':
          if (i < n && p[i] == '{') {
            skip_past('}');
          } else if (e == 'p' || e == 'P') {
            ++i;  // a one-letter property, \pL
          } else if (e == 'x') {
            for (int k = 0; k < 2 && i < n && std::isxdigit(static_cast<unsigned char>(p[i])); ++k) ++i;
          }
          break;
        case 'g':
        case 'k':
          if (i < n && (p[i] == '{' || p[i] == '<' || p[i] == '\'')) {
            const char open = p[i++];
            skip_past(open == '{' ? '}' : open == '<' ? '>' : '\'');
          }
          break;
        case 'c':
          if (i < n) ++i;
          break;
        default:
          break;
      }
      continue;
    }
    if (b == '(' && i + 2 < n && p[i + 1] == '*') {
      skip_past(')');
      continue;
    }
    if (b == '(' && i + 2 < n && p[i + 1] == '?') {
      const char c = p[i + 2];
      const bool named_group = (c == '<' && i + 3 < n && p[i + 3] != '=' && p[i + 3] != '!');
      if (named_group) {
        skip_past('>');
        continue;
      }
      if (c == '\'') {
        i += 3;
        skip_past('\'');
        continue;
      }
      if (c == 'P' || c == '&' || c == '#' || c == 'C') {
        // (?P<name>...), (?P=name), (?P>name), (?&name), (?#...), (?C...)
        if (c == 'P' && i + 3 < n && p[i + 3] == '<') skip_past('>');
        else skip_past(')');
        continue;
      }
    }
    char32_t c;
    const std::size_t length = DecodeUtf8(p, i, c);
    if (length != 0 && IsCapitalLetter(c)) return true;
    i += length == 0 ? 1 : length;
  }
  return false;
}

PCRE2_SPTR Bytes(std::string_view s) {
  return reinterpret_cast<PCRE2_SPTR>(s.data() != nullptr ? s.data() : "");
}

// Where the character after byte p begins (past the end when p is at it).
std::size_t NextCharacter(std::string_view s, std::size_t p) {
  if (p >= s.size()) return s.size() + 1;
  char32_t c;
  const std::size_t length = DecodeUtf8(s, p, c);
  return p + (length == 0 ? 1 : length);
}

// The pattern as it runs on a block of lines joined by LF: every atom that
// could match an LF (a class, \s, \D, \W, \H, \v, \R, \X, \p, \P, a code
// written as \x, \o, \0, \c or \N{...}, \n itself) is put behind "(?!\n)",
// so that nothing matches an LF. A line's end then looks as the subject's
// end looks to every test (no character there), and ^ and $ (multiline)
// match at a line's start and end as they do in a line alone, so every
// start in the block gives what the same start in its line gives. Nothing
// when the pattern uses what looks at the subject itself (\A, \z, \Z, \G,
// \K), verbs that act across starts ((*COMMIT)...), option settings ((?s)
// makes . match an LF, (?x) changes how it reads), conditions, recursion,
// comments, callouts, or a character the scan does not know.
std::optional<std::string> BlockPattern(std::string_view p) {
  std::string out;
  out.reserve(p.size() * 2);
  const std::size_t n = p.size();
  const auto wrap = [&](std::size_t from, std::size_t to) {
    out += "(?:(?!\\n)";
    out.append(p.substr(from, to - from));
    out += ')';
  };
  // The end of a {...} argument starting at k, past its '}'.
  const auto past_brace = [&](std::size_t k) -> std::size_t {
    const std::size_t close = p.find('}', k);
    return close == std::string_view::npos ? n : close + 1;
  };
  std::size_t i = 0;
  while (i < n) {
    const char b = p[i];
    if (b == '\n' || b == '\r') return std::nullopt;
    if (b == '\\') {
      if (i + 1 >= n) return std::nullopt;
      const char e = p[i + 1];
      const std::size_t start = i;
      i += 2;
      switch (e) {
        case 'A': case 'z': case 'Z': case 'G': case 'K': case 'C':
          return std::nullopt;
        case 'Q': {
          const std::size_t close = p.find("\\E", i);
          i = close == std::string_view::npos ? n : close + 2;
          out.append(p.substr(start, i - start));
          continue;
        }
        case 'x':
          if (i < n && p[i] == '{') {
            i = past_brace(i);
          } else {
            for (int k = 0; k < 2 && i < n && std::isxdigit(static_cast<unsigned char>(p[i])); ++k) ++i;
          }
          wrap(start, i);
          continue;
        case 'o':
        case 'p':
        case 'P':
          if (i < n && p[i] == '{') i = past_brace(i);
          else if (e != 'o' && i < n) ++i;  // a one-letter property, \pL
          wrap(start, i);
          continue;
        case 'N':
          if (i < n && p[i] == '{') {
            i = past_brace(i);
            wrap(start, i);
          } else {
            out.append(p.substr(start, 2));  // not a line end: never an LF
          }
          continue;
        case 'c':
          if (i < n) ++i;
          wrap(start, i);
          continue;
        case '0':
          for (int k = 0; k < 2 && i < n && p[i] >= '0' && p[i] <= '7'; ++k) ++i;
          wrap(start, i);
          continue;
        case 'g':
        case 'k':
          // A back reference or a call by name or number: what it matches
          // is made of the pattern's own atoms.
          if (i < n && (p[i] == '{' || p[i] == '<' || p[i] == '\'')) {
            const char close = p[i] == '{' ? '}' : p[i] == '<' ? '>' : '\'';
            const std::size_t k = p.find(close, i + 1);
            i = k == std::string_view::npos ? n : k + 1;
          } else {
            if (i < n && (p[i] == '-' || p[i] == '+')) ++i;
            while (i < n && std::isdigit(static_cast<unsigned char>(p[i]))) ++i;
          }
          out.append(p.substr(start, i - start));
          continue;
        case 'D': case 'W': case 'H': case 'v': case 's': case 'R': case 'X': case 'n':
          wrap(start, i);
          continue;
        case 'V': case 'h': case 'S': case 'd': case 'w': case 'b': case 'B': case 'E':
        case 't': case 'e': case 'f': case 'a': case 'r':
          out.append(p.substr(start, 2));
          continue;
        default:
          if (e >= '1' && e <= '9') {
            // \1 to \9 are back references; more digits may be an octal code.
            if (i < n && std::isdigit(static_cast<unsigned char>(p[i]))) return std::nullopt;
            out.append(p.substr(start, 2));
            continue;
          }
          // An escaped character other than a letter or digit stands for
          // itself (a character that is not ASCII included).
          if (std::isalnum(static_cast<unsigned char>(e))) return std::nullopt;
          out.append(p.substr(start, 2));
          continue;
      }
    }
    if (b == '[') {
      const std::size_t start = i;
      std::size_t k = i + 1;
      bool wide = false;  // may match an LF as written
      if (k < n && p[k] == '^') {
        wide = true;
        ++k;
      }
      if (k < n && p[k] == ']') ++k;
      while (k < n && p[k] != ']') {
        const auto c = static_cast<unsigned char>(p[k]);
        if (c == '\\') {
          if (k + 1 < n && (p[k + 1] == 'Q' || p[k + 1] == 'E')) return std::nullopt;
          wide = true;
          k += 2;
        } else if (c == '[' && k + 1 < n && (p[k + 1] == ':' || p[k + 1] == '.' || p[k + 1] == '=')) {
          const char kind = p[k + 1];
          const std::size_t close = p.find(std::string{kind, ']'}, k + 2);
          if (close == std::string_view::npos) return std::nullopt;
          wide = true;
          k = close + 2;
        } else {
          if (c < 0x20) wide = true;
          ++k;
        }
      }
      if (k >= n) return std::nullopt;
      i = k + 1;
      if (wide) wrap(start, i);
      else out.append(p.substr(start, i - start));
      continue;
    }
    if (b == '(' && i + 1 < n && p[i + 1] == '*') return std::nullopt;
    if (b == '(' && i + 1 < n && p[i + 1] == '?') {
      const char c = i + 2 < n ? p[i + 2] : '\0';
      const char d = i + 3 < n ? p[i + 3] : '\0';
      const bool known = c == ':' || c == '|' || c == '=' || c == '!' || c == '>' || c == '\'' ||
                         c == '<' || (c == 'P' && (d == '<' || d == '='));
      if (!known) return std::nullopt;
      out.append("(?");
      i += 2;
      continue;
    }
    out.push_back(b);
    ++i;
  }
  return out;
}

}  // namespace

struct TextPattern::Engine {
  // The pattern as matched in any line: bytes that are not UTF-8 match
  // nothing.
  pcre2_code* code = nullptr;
  // Without JIT, the same pattern for lines that are all UTF-8, matched
  // without a check: PCRE2's interpreter checks the rest of the line on
  // every call in the mode for invalid UTF-8, so that every hit of a long
  // line would cost the whole line.
  pcre2_code* code_for_valid = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  bool literal = false;
  bool case_sensitive = false;
  bool jit = false;
  // The folded line of a literal search.
  FoldedText folded;
  // For the line in hand: which code, and whether it is matched unchecked.
  pcre2_code* current = nullptr;
  bool unchecked = false;
  // A regular expression as written and its options, and the same made for
  // blocks of lines (made when first asked for; null when it cannot be).
  std::string source;
  uint32_t source_options = 0;
  bool block_tried = false;
  pcre2_code* block_code = nullptr;

  ~Engine() {
    pcre2_code_free(block_code);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
    pcre2_code_free(code_for_valid);
    pcre2_code_free(code);
  }

  // The match data and context, made when the pattern is first used.
  void Prepare() {
    if (data != nullptr) return;
    data = pcre2_match_data_create(1, nullptr);
    context = pcre2_match_context_create(nullptr);
    if (data == nullptr || context == nullptr) throw std::bad_alloc();
    if (jit) {
      jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (jit_stack == nullptr) throw std::bad_alloc();
      pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
  }

  // The text the pattern runs on: the line itself, or folded; and the code
  // to run on it.
  std::string_view Subject(std::string_view line) {
    Prepare();
    std::string_view subject = line;
    if (literal) {
      folded.Fold(line);
      subject = folded.Text();
    }
    unchecked = code_for_valid != nullptr && IsValidUtf8(subject);
    current = unchecked ? code_for_valid : code;
    return subject;
  }
  std::size_t SubjectOffset(std::size_t original) const {
    return literal ? folded.ToFolded(original) : original;
  }

  // A match in the subject: its bytes there, and in the line.
  struct Hit {
    MatchStatus status = MatchStatus::kNone;
    std::size_t begin = 0;
    std::size_t end = 0;
    TextMatch match;
  };

  // The first match in subject from byte start on. A literal hit that
  // covers part of a character's folding is passed over (or, anchored,
  // fails).
  Hit Next(std::string_view subject, std::size_t start, uint32_t options) {
    while (start <= subject.size()) {
      if (unchecked) {
        // Unchecked matching must start at a character.
        while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80)
          ++start;
      }
      const int rc = pcre2_match(current, Bytes(subject), subject.size(), start,
                                 options | (unchecked ? PCRE2_NO_UTF_CHECK : 0), data, context);
      if (rc == PCRE2_ERROR_NOMATCH) return {};
      if (rc < 0) return {MatchStatus::kGaveUp, 0, 0, {}};
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
      Hit hit{MatchStatus::kFound, ov[0], ov[1], {ov[0], ov[1]}};
      if (!literal) return hit;
      const FoldedText::Range r = folded.ToOriginal(hit.begin, hit.end);
      if (r.whole_characters) {
        hit.match = {r.begin, r.end};
        return hit;
      }
      if (options & PCRE2_ANCHORED) return {};
      start = hit.begin + 1;
    }
    return {};
  }
};

TextPattern::TextPattern(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;
TextPattern::~TextPattern() = default;

namespace {

struct Compiled {
  pcre2_code* code = nullptr;
  PatternError error;
};

Compiled Compile(std::string_view pattern, uint32_t options) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  Compiled c;
  c.code = pcre2_compile(Bytes(pattern), pattern.size(), options, &code, &offset, nullptr);
  if (c.code == nullptr) {
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(code, message, sizeof message) < 0) message[0] = 0;
    c.error = {reinterpret_cast<const char*>(message), offset};
  }
  return c;
}

}  // namespace

PatternResult TextPattern::Make(std::string_view pattern, uint32_t options, bool literal,
                                bool case_sensitive, bool allow_jit) {
  Compiled c = Compile(pattern, options | PCRE2_MATCH_INVALID_UTF);
  if (c.code == nullptr) return {std::nullopt, c.error};
  auto engine = std::make_unique<Engine>();
  engine->code = c.code;
  engine->literal = literal;
  engine->case_sensitive = case_sensitive;
  engine->jit = allow_jit && pcre2_jit_compile(c.code, PCRE2_JIT_COMPLETE) == 0;
  if (!literal) {
    engine->source = std::string(pattern);
    engine->source_options = options | PCRE2_MATCH_INVALID_UTF;
  }
  if (!engine->jit) {
    Compiled valid = Compile(pattern, options);
    if (valid.code == nullptr) return {std::nullopt, valid.error};
    engine->code_for_valid = valid.code;
  }
  PatternResult result;
  result.pattern.emplace(TextPattern(std::move(engine)));
  return result;
}

PatternResult TextPattern::Literal(std::string_view text, bool allow_jit) {
  FoldedText folded;
  folded.Fold(text);
  PatternResult r = Make(folded.Text(), PCRE2_LITERAL | PCRE2_UTF, true, false, allow_jit);
  // The offset in the pattern as typed, not as folded.
  if (!r.pattern) r.error.offset = folded.ToOriginal(r.error.offset, r.error.offset).begin;
  return r;
}

PatternResult TextPattern::Regex(std::string_view pattern, bool allow_jit) {
  const bool case_sensitive = WritesCapital(pattern);
  // \C would match one byte of a character and split it: refused.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;
  if (!case_sensitive) options |= PCRE2_CASELESS;
  return Make(pattern, options, false, case_sensitive, allow_jit);
}

bool TextPattern::CaseSensitive() const { return engine_->case_sensitive; }
bool TextPattern::UsesJit() const { return engine_->jit; }

FindResult TextPattern::FindFrom(std::string_view line, std::size_t from) {
  Engine& e = *engine_;
  if (from > line.size()) return {};
  const std::string_view subject = e.Subject(line);
  const Engine::Hit hit = e.Next(subject, e.SubjectOffset(from), 0);
  return {hit.status, hit.match};
}

FindResult TextPattern::FindBefore(std::string_view line, std::size_t before) {
  Engine& e = *engine_;
  const std::string_view subject = e.Subject(line);
  FindResult last;
  // Every start of a match from the left, overlapping ones included, up to
  // the last one before `before`.
  std::size_t start = 0;
  while (start <= subject.size()) {
    const Engine::Hit hit = e.Next(subject, start, 0);
    if (hit.status == MatchStatus::kGaveUp) return {MatchStatus::kGaveUp, {}};
    if (hit.status == MatchStatus::kNone || hit.match.begin >= before) break;
    last = {MatchStatus::kFound, hit.match};
    start = NextCharacter(subject, hit.begin);
  }
  return last;
}

MatchStatus TextPattern::FindAll(std::string_view line, std::vector<TextMatch>& out) {
  Engine& e = *engine_;
  const std::string_view subject = e.Subject(line);
  MatchStatus status = MatchStatus::kNone;
  std::size_t start = 0;
  uint32_t options = 0;
  while (start <= subject.size()) {
    const Engine::Hit hit = e.Next(subject, start, options);
    if (hit.status == MatchStatus::kGaveUp) return MatchStatus::kGaveUp;
    if (hit.status == MatchStatus::kNone) {
      if (options == 0) break;
      // No match that is not empty where an empty one was: on by a character.
      options = 0;
      start = NextCharacter(subject, start);
      continue;
    }
    out.push_back(hit.match);
    status = MatchStatus::kFound;
    start = hit.end;
    // After an empty match, first a match that is not empty at the same place.
    options = hit.end == hit.begin ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
  return status;
}

bool TextPattern::RunsOnBlocks() {
  Engine& e = *engine_;
  if (e.block_tried) return e.block_code != nullptr;
  e.block_tried = true;
  if (e.literal || !e.jit || e.source.empty()) return false;
  // ^, $ and . as a block needs them: lines end at an LF alone.
  uint32_t newline = 0;
  if (pcre2_config(PCRE2_CONFIG_NEWLINE, &newline) < 0 || newline != PCRE2_NEWLINE_LF) return false;
  const std::optional<std::string> block = BlockPattern(e.source);
  if (!block) return false;
  Compiled c = Compile(*block, e.source_options | PCRE2_MULTILINE);
  if (c.code == nullptr) return false;
  if (pcre2_jit_compile(c.code, PCRE2_JIT_COMPLETE) != 0) {
    pcre2_code_free(c.code);
    return false;
  }
  e.block_code = c.code;
  return true;
}

FindResult TextPattern::FindInBlock(std::string_view block, std::size_t from) {
  Engine& e = *engine_;
  if (!RunsOnBlocks() || from > block.size()) return {};
  e.Prepare();
  const int rc = pcre2_match(e.block_code, Bytes(block), block.size(), from, 0, e.data, e.context);
  if (rc == PCRE2_ERROR_NOMATCH) return {};
  if (rc < 0) return {MatchStatus::kGaveUp, {}};
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(e.data);
  // Past a last LF there is no line.
  if (ov[0] == block.size() && !block.empty() && block.back() == '\n') return {};
  return {MatchStatus::kFound, {ov[0], ov[1]}};
}

MatchStatus TextPattern::CountInBlock(std::string_view block, uint64_t* count) {
  Engine& e = *engine_;
  if (!RunsOnBlocks()) return MatchStatus::kGaveUp;
  e.Prepare();
  // FindAll's steps over the whole block: a line's end is no character, so
  // an empty match there moves on to the next line's start as FindAll
  // moves on to the next line.
  uint64_t found = 0;
  std::size_t start = 0;
  uint32_t options = 0;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(e.data);
  // Past a last LF there is no line.
  const std::size_t last_start =
      !block.empty() && block.back() == '\n' ? block.size() - 1 : block.size();
  while (start <= last_start) {
    const int rc =
        pcre2_match(e.block_code, Bytes(block), block.size(), start, options, e.data, e.context);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (options == 0) break;
      options = 0;
      start = NextCharacter(block, start);
      continue;
    }
    if (rc < 0) return MatchStatus::kGaveUp;
    if (ov[0] > last_start) break;
    ++found;
    start = ov[1];
    options = ov[1] == ov[0] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
  *count += found;
  return found > 0 ? MatchStatus::kFound : MatchStatus::kNone;
}

}  // namespace quire::search
