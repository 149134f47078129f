// Literal and regular-expression patterns on PCRE2's 8-bit library, in UTF
// mode with Unicode properties, matching lines that may hold invalid UTF-8.
#include "search/text_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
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

  ~Engine() {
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

}  // namespace quire::search
