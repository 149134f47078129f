// Terminal text to document lines: escape sequences read and dropped,
// overstrike resolved, the style of every byte kept as runs.
#include "import/terminal_text.h"

#include "base/unicode_text.h"

namespace quire::import {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBackspace = '\b';

// The line being built: its text and the style of each stretch of it, as
// (begin, style) pairs whose ends are the next pair's begin.
struct Builder {
  store::DocumentLine* out;
  std::vector<std::pair<size_t, TerminalStyle>> stretches;

  void Append(std::string_view bytes, const TerminalStyle& style) {
    if (bytes.empty()) return;
    if (stretches.empty() || !(stretches.back().second == style))
      stretches.emplace_back(out->text.size(), style);
    out->text.append(bytes);
  }

  // Drops the text from byte `from` on, with the stretches that held only it.
  void Truncate(size_t from) {
    out->text.resize(from);
    while (!stretches.empty() && stretches.back().first >= from) stretches.pop_back();
  }

  // The style of the byte at `at` (inside the text).
  TerminalStyle StyleAt(size_t at) const {
    for (size_t k = stretches.size(); k-- > 0;)
      if (stretches[k].first <= at) return stretches[k].second;
    return {};
  }

  void Finish() {
    const size_t size = out->text.size();
    for (size_t k = 0; k < stretches.size(); ++k) {
      const TerminalStyle& s = stretches[k].second;
      if (s == TerminalStyle{}) continue;
      const size_t begin = stretches[k].first;
      const size_t end = k + 1 < stretches.size() ? stretches[k + 1].first : size;
      if (end <= begin) continue;
      store::StyleRun run = RunOfStyle(s);
      if (run.flags == 0 && run.foreground == store::Colour{} &&
          run.background == store::Colour{})
        continue;
      run.begin = begin;
      run.length = end - begin;
      // Two stretches whose styles differ only in what a run cannot hold
      // (the reverse of plain text) join.
      if (!out->runs.empty()) {
        store::StyleRun& last = out->runs.back();
        if (last.end() == run.begin && last.flags == run.flags && last.link == run.link &&
            last.foreground == run.foreground && last.background == run.background) {
          last.length += run.length;
          continue;
        }
      }
      out->runs.push_back(run);
    }
  }
};

// The length of the character at text[pos]: a well-formed UTF-8 character,
// or one byte.
size_t CharLength(std::string_view text, size_t pos) {
  char32_t c = 0;
  const size_t n = DecodeUtf8(text, pos, c);
  return n == 0 ? 1 : n;
}

// Where the last character of text begins (text not empty).
size_t LastCharBegin(std::string_view text) {
  const size_t size = text.size();
  for (size_t back = 1; back <= 4 && back <= size; ++back) {
    const size_t at = size - back;
    if ((static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) {
      char32_t c = 0;
      return DecodeUtf8(text, at, c) == back ? at : size - 1;
    }
  }
  return size - 1;
}

// A number of an SGR parameter; an empty one is 0, a huge one stays huge.
unsigned Number(std::string_view digits) {
  unsigned v = 0;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') return 0xFFFF;
    v = v > 0xFFFF ? v : v * 10 + static_cast<unsigned>(ch - '0');
  }
  return v;
}

uint8_t Byte(unsigned v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

// Splits text at every `sep`.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

store::StyleRun RunOfStyle(const TerminalStyle& s) {
  store::StyleRun run;
  run.flags = s.flags;
  run.foreground = s.foreground;
  run.background = s.background;
  if (s.reverse) {
    run.foreground = s.background.kind == store::Colour::Kind::kNone ? store::Colour::Basic(0)
                                                                    : s.background;
    run.background = s.foreground.kind == store::Colour::Kind::kNone ? store::Colour::Basic(7)
                                                                    : s.foreground;
  }
  if (s.has_link) {
    run.flags |= store::kLink;
    run.link = s.link;
  }
  return run;
}

void TerminalTextReader::ApplySgr(std::string_view params) {
  using store::Colour;
  // Each group is a parameter with its colon-separated sub-parameters.
  const std::vector<std::string_view> groups = Split(params, ';');
  // A colour after 38 or 48, from sub-parameters (38:5:n, 38:2::r:g:b,
  // 38:2:r:g:b) or from the groups that follow (38;5;n, 38;2;r;g;b).
  const auto colour = [&](size_t* i, Colour* target) {
    const std::vector<std::string_view> sub = Split(groups[*i], ':');
    std::vector<unsigned> v;
    if (sub.size() > 1) {
      for (size_t k = 1; k < sub.size(); ++k) v.push_back(Number(sub[k]));
      // 38:2:<colour space>:r:g:b carries a colour space id before r.
      if (v.size() >= 5 && v[0] == 2) v.erase(v.begin() + 1);
    } else {
      const size_t want = *i + 1 < groups.size() && Number(groups[*i + 1]) == 5 ? 2 : 4;
      for (size_t k = 1; k <= want && *i + k < groups.size(); ++k)
        v.push_back(Number(groups[*i + k]));
      *i += v.size();
    }
    if (v.size() >= 2 && v[0] == 5)
      *target = Colour::Indexed(Byte(v[1]));
    else if (v.size() >= 4 && v[0] == 2)
      *target = Colour::Rgb(Byte(v[1]), Byte(v[2]), Byte(v[3]));
  };
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::string_view g = groups[i];
    const size_t colon = g.find(':');
    const unsigned p = Number(g.substr(0, colon));
    if (colon != std::string_view::npos && p == 4) {
      // 4:0 ends underlining; 4:1 to 4:5 are its kinds.
      if (Number(g.substr(colon + 1)) == 0)
        state_.flags &= ~store::kUnderline;
      else
        state_.flags |= store::kUnderline;
      continue;
    }
    switch (p) {
      case 0: {
        const TerminalStyle kept_link = state_;
        state_ = {};
        // A reset ends the styles, not an open hyperlink.
        state_.has_link = kept_link.has_link;
        state_.link = kept_link.link;
        break;
      }
      case 1: state_.flags |= store::kBold; break;
      case 3: state_.flags |= store::kItalic; break;
      case 4:
      case 21: state_.flags |= store::kUnderline; break;
      case 7: state_.reverse = true; break;
      case 9: state_.flags |= store::kStrikethrough; break;
      case 22: state_.flags &= ~store::kBold; break;
      case 23: state_.flags &= ~store::kItalic; break;
      case 24: state_.flags &= ~store::kUnderline; break;
      case 27: state_.reverse = false; break;
      case 29: state_.flags &= ~store::kStrikethrough; break;
      case 38: colour(&i, &state_.foreground); break;
      case 39: state_.foreground = {}; break;
      case 48: colour(&i, &state_.background); break;
      case 49: state_.background = {}; break;
      default:
        if (p >= 30 && p <= 37) state_.foreground = Colour::Basic(static_cast<uint8_t>(p - 30));
        else if (p >= 40 && p <= 47) state_.background = Colour::Basic(static_cast<uint8_t>(p - 40));
        else if (p >= 90 && p <= 97) state_.foreground = Colour::Basic(static_cast<uint8_t>(p - 90 + 8));
        else if (p >= 100 && p <= 107)
          state_.background = Colour::Basic(static_cast<uint8_t>(p - 100 + 8));
        // Faint, blinking, hidden, fonts and the rest change nothing shown here.
        break;
    }
  }
}

uint64_t TerminalTextReader::LinkIndex(std::string_view target) {
  const auto [it, added] = link_index_.try_emplace(std::string(target), links_->size());
  if (added) links_->emplace_back(target);
  return it->second;
}

void TerminalTextReader::ApplyOsc(std::string_view payload) {
  // A hyperlink: 8;params;URI opens one, 8;; closes it.
  if (links_ == nullptr || !payload.starts_with("8;")) return;
  const size_t uri = payload.find(';', 2);
  if (uri == std::string_view::npos) return;
  const std::string_view target = payload.substr(uri + 1);
  state_.has_link = !target.empty();
  state_.link = target.empty() ? 0 : LinkIndex(target);
}

void TerminalTextReader::ReadLine(std::string_view line, store::DocumentLine* out) {
  out->text.clear();
  out->runs.clear();
  Builder b{out, {}};
  size_t pos = 0;
  const size_t size = line.size();
  while (pos < size) {
    // Ordinary bytes up to the next escape or backspace, in one piece.
    size_t next = pos;
    while (next < size && line[next] != kEsc && line[next] != kBackspace) ++next;
    b.Append(line.substr(pos, next - pos), state_);
    pos = next;
    if (pos >= size) break;
    if (line[pos] == kBackspace) {
      size_t after = pos;
      while (after < size && line[after] == kBackspace) ++after;
      // Overstrike: a character, backspaces, a character struck over it.
      if (out->text.empty() || after >= size || line[after] == kEsc ||
          static_cast<uint8_t>(line[after]) < 0x20) {
        b.Append(line.substr(pos, after - pos), state_);
        pos = after;
        continue;
      }
      saw_formatting_ = true;
      const size_t under_begin = LastCharBegin(out->text);
      const std::string under = out->text.substr(under_begin);
      TerminalStyle style = b.StyleAt(under_begin);
      const size_t over_length = CharLength(line, after);
      const std::string_view over = line.substr(after, over_length);
      pos = after + over_length;
      std::string_view shown = over;
      if (under == "_" && over != "_") {
        style.flags |= store::kUnderline;
      } else if (over == "_" && under != "_") {
        style.flags |= store::kUnderline;
        shown = under;
      } else {
        // The same character struck twice, or one made of two (the bullet
        // "+\bo"): bold, the last one shown.
        style.flags |= store::kBold;
      }
      const std::string kept(shown);
      b.Truncate(under_begin);
      b.Append(kept, style);
      continue;
    }
    // An escape sequence: read for what it says, then dropped.
    saw_formatting_ = true;
    if (pos + 1 >= size) {
      ++pos;
      continue;
    }
    const char kind = line[pos + 1];
    if (kind == '[') {
      size_t end = pos + 2;
      while (end < size && static_cast<uint8_t>(line[end]) >= 0x20 &&
             static_cast<uint8_t>(line[end]) <= 0x3F)
        ++end;
      const size_t params_end = end;
      while (end < size && static_cast<uint8_t>(line[end]) >= 0x20 &&
             static_cast<uint8_t>(line[end]) <= 0x2F)
        ++end;
      if (end < size && static_cast<uint8_t>(line[end]) >= 0x40 &&
          static_cast<uint8_t>(line[end]) <= 0x7E) {
        const std::string_view params = line.substr(pos + 2, params_end - pos - 2);
        const bool private_params =
            !params.empty() && static_cast<uint8_t>(params[0]) >= 0x3C;
        if (line[end] == 'm' && params_end == end && !private_params) ApplySgr(params);
        pos = end + 1;
      } else {
        pos = end;  // broken off: what it held so far is dropped
      }
    } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
      // A string up to BEL or ST (ESC \), or to the end of the line.
      size_t end = pos + 2;
      while (end < size && line[end] != '\a' && !(line[end] == kEsc && end + 1 < size &&
                                                   line[end + 1] == '\\'))
        ++end;
      if (kind == ']') ApplyOsc(line.substr(pos + 2, end - pos - 2));
      pos = end >= size ? size : end + (line[end] == '\a' ? 1 : 2);
    } else if (static_cast<uint8_t>(kind) >= 0x20 && static_cast<uint8_t>(kind) <= 0x2F) {
      // ESC, intermediates, a final byte: a character set choice and such.
      size_t end = pos + 1;
      while (end < size && static_cast<uint8_t>(line[end]) >= 0x20 &&
             static_cast<uint8_t>(line[end]) <= 0x2F)
        ++end;
      pos = end < size ? end + 1 : end;
    } else if (static_cast<uint8_t>(kind) >= 0x30 && static_cast<uint8_t>(kind) <= 0x7E) {
      pos += 2;
    } else {
      ++pos;  // an escape before a control or a byte past ASCII: the escape alone
    }
  }
  b.Finish();
}

}  // namespace quire::import
