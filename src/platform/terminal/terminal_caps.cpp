// Reads the terminal's capabilities from terminfo through tinfo: the one
// file that includes <term.h>.
#include "platform/terminal/terminal_caps.h"

#include "platform/pc.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <term.h>  // last: its capability macros (lines, columns, ...) leak otherwise

namespace quire::platform::terminal {
namespace {

std::string Str(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(s);
}

// The raw string, padding kept: parameterised strings are formatted first.
std::string Raw(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

bool Flag(const char* name) { return tigetflag(name) > 0; }

void AppendNumber(std::string& out, int n) {
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

std::string Format(const std::string& cap, int a, int b) {
  const char* s = tiparm(cap.c_str(), a, b);
  return s ? WithoutPadding(s) : std::string();
}

}  // namespace

// The colour strings of the xterm family's terminfo, formatted here as
// terminfo's formatter would (it is slow, and a frame's colours are
// formatted before the first screen); any other string goes through it.
std::string FormatColour(const std::string& cap, int colour) {
  static const std::string kXterm256[2] = {
      "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
      "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"};
  static const std::string kEight[2] = {"\033[3%p1%dm", "\033[4%p1%dm"};
  for (int ground = 0; ground < 2; ++ground) {
    std::string out = "\033[";
    if (cap == kXterm256[ground] && colour >= 0) {
      if (colour < 8) {
        out += ground == 0 ? "3" : "4";
        AppendNumber(out, colour);
      } else if (colour < 16) {
        out += ground == 0 ? "9" : "10";
        AppendNumber(out, colour - 8);
      } else {
        out += ground == 0 ? "38;5;" : "48;5;";
        AppendNumber(out, colour);
      }
      return out + "m";
    }
    if (cap == kEight[ground] && colour >= 0) {
      out += ground == 0 ? "3" : "4";
      AppendNumber(out, colour);
      return out + "m";
    }
  }
  return Format(cap, colour, 0);
}

std::string FormatThroughTerminfo(const std::string& cap, int a, int b) { return Format(cap, a, b); }

std::string WithoutPadding(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      const size_t close = s.find('>', i + 2);
      if (close != std::string::npos &&
          s.find_first_not_of("0123456789.*/ ", i + 2) == close) {
        i = close;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string TermInfo::Shape(int style) const {
  if (set_shape.empty()) return {};
  return Format(set_shape, style, 0);
}

bool LoadTermInfo(const char* term, int fd, TermInfo& info, std::string* error) {
  int status = 0;
  const char* env_term = term ? term : std::getenv("TERM");
  if (env_term == nullptr || *env_term == '\0') {
    if (error) *error = "the terminal type is not set (TERM)";
    return false;
  }
  if (setupterm(term, fd, &status) != 0) {
    if (error) {
      const char* name = term ? term : std::getenv("TERM");
      *error = std::string("unknown terminal type \"") + (name ? name : "") + "\"";
    }
    return false;
  }
  Caps& c = info.caps;
  const std::string cup = Raw("cup"), cuf = Raw("cuf"), csr = Raw("csr");
  c.clear = Str("clear");
  if (cup.empty() || c.clear.empty()) {
    if (error) {
      const char* name = term ? term : std::getenv("TERM");
      *error = std::string("the terminal \"") + (name ? name : "") +
               "\" cannot move the cursor or clear the screen";
    }
    del_curterm(cur_term);
    return false;
  }
  info.loaded = cur_term;
  c.el = Str("el");
  c.ind = Str("ind");
  c.ri = Str("ri");
  c.cr = Str("cr");
  c.cuf1 = Str("cuf1");
  c.civis = Str("civis");
  c.cnorm = Str("cnorm");
  c.sgr0 = Str("sgr0");
  c.bold = Str("bold");
  c.smul = Str("smul");
  c.rev = Str("rev");
  c.blink = Str("blink");
  c.sitm = Str("sitm");
  c.smxx = Str("smxx");
  {
    const char* name = term ? term : std::getenv("TERM");
    if (c.smxx.empty()) c.smxx = StrikeFallback(name ? name : "");
  }
  c.bce = Flag("bce");
  c.am = Flag("am");
  c.xenl = Flag("xenl");
  c.has_cup = true;
  c.has_cuf = !cuf.empty();
  c.has_csr = !csr.empty();
  // The ANSI forms are formatted here (terminfo's formatter is slow);
  // anything else goes through it.
  if (cup == "\033[%i%p1%d;%p2%dH") {
    c.cup = AnsiCaps(false, false).cup;
  } else {
    c.cup = [cup](std::string& out, int row, int col) { out += Format(cup, row, col); };
  }
  if (cuf == "\033[%p1%dC") {
    c.cuf = AnsiCaps(false, false).cuf;
  } else if (!cuf.empty()) {
    c.cuf = [cuf](std::string& out, int n) { out += Format(cuf, n, 0); };
  }
  const std::string hpa = Raw("hpa");
  if (hpa == "\033[%i%p1%dG") {
    c.hpa = AnsiCaps(false, false).hpa;
  } else if (!hpa.empty()) {
    c.hpa = [hpa](std::string& out, int col) { out += Format(hpa, col, 0); };
  }
  if (csr == "\033[%i%p1%d;%p2%dr") {
    c.csr = AnsiCaps(false, true).csr;
  } else if (!csr.empty()) {
    c.csr = [csr](std::string& out, int top, int bottom) { out += Format(csr, top, bottom); };
  }
  info.smcup = Str("smcup");
  info.rmcup = Str("rmcup");
  info.set_shape = Raw("Ss");
  info.reset_shape = Str("Se");
  info.bel = Str("bel");
  info.colours = tigetnum("colors");
  info.has_colours = info.colours > 0 && !Raw("setaf").empty() && !Raw("setab").empty();
  info.known_rows = std::max(0, tigetnum("lines"));
  info.known_cols = std::max(0, tigetnum("cols"));
  info.rgb = Flag("RGB") || Flag("Tc") || tigetnum("RGB") > 0 || !Raw("RGB").empty();
  info.styles = 0;
  if (!c.bold.empty()) info.styles |= kStyleBold;
  if (!c.smul.empty()) info.styles |= kStyleUnderline;
  if (!c.sitm.empty()) info.styles |= kStyleItalic;
  if (!c.smxx.empty()) info.styles |= kStyleStrike;
  return true;
}

void PrepareColours(TermInfo& info, const std::vector<int>& colours_used) {
  Caps& c = info.caps;
  const std::string setaf = Raw("setaf"), setab = Raw("setab");
  // A reset with a character set choice around it still resets the look
  // as "\033[m" does (the presenter never changes the character set).
  bool ansi = false;
  for (const char* reset : {"\033[m", "\033[0m", "\033(B\033[m", "\033[m\017", "\033[0m\017"}) {
    if (c.sgr0 == reset) ansi = true;
  }
  ansi = ansi && c.bold == "\033[1m" && c.smul == "\033[4m" && c.rev == "\033[7m" &&
         c.blink == "\033[5m" && (c.sitm.empty() || c.sitm == "\033[3m") &&
         (c.smxx.empty() || c.smxx == "\033[9m");
  // The colours' own strings, kept only where the presenter uses them: a
  // terminal whose strings are the ANSI parameters gets them joined instead.
  std::vector<std::pair<int, std::pair<std::string, std::string>>> strings;
  for (int colour : colours_used) {
    if (colour < 0 || colour > 255) continue;
    const std::string af = setaf.empty() ? std::string() : FormatColour(setaf, colour);
    const std::string ab = setab.empty() ? std::string() : FormatColour(setab, colour);
    // The ANSI parameter the presenter would join in: the same bytes?
    std::string fg = "\033[", bg = "\033[";
    if (colour < 8) {
      fg += "3" + std::to_string(colour);
      bg += "4" + std::to_string(colour);
    } else if (colour < 16) {
      fg += "9" + std::to_string(colour - 8);
      bg += "10" + std::to_string(colour - 8);
    } else {
      fg += "38;5;";
      AppendNumber(fg, colour);
      bg += "48;5;";
      AppendNumber(bg, colour);
    }
    fg += "m";
    bg += "m";
    if (af != fg || ab != bg) ansi = false;
    strings.push_back({colour, {af, ab}});
  }
  c.ansi_sgr = ansi;
  c.setaf.clear();
  c.setab.clear();
  if (ansi) return;
  c.setaf.resize(256);
  c.setab.resize(256);
  for (auto& [colour, pair] : strings) {
    c.setaf[static_cast<size_t>(colour)] = std::move(pair.first);
    c.setab[static_cast<size_t>(colour)] = std::move(pair.second);
  }
}

void ReleaseTermInfo(TermInfo& info) {
  if (info.loaded == nullptr) return;
  del_curterm(static_cast<TERMINAL*>(info.loaded));
  info.loaded = nullptr;
}

HyperlinkHints HyperlinkHintsOfEnvironment() {
  HyperlinkHints hints;
  hints.term = std::getenv("TERM");
  hints.term_program = std::getenv("TERM_PROGRAM");
  hints.vte_version = std::getenv("VTE_VERSION");
  hints.konsole_version = std::getenv("KONSOLE_VERSION");
  hints.wt_session = std::getenv("WT_SESSION");
  hints.override_value = std::getenv("QUIRE_HYPERLINKS");
  hints.inside_multiplexer = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
  return hints;
}

bool TakesHyperlinks(const HyperlinkHints& h) {
  const auto is = [](const char* v, std::string_view text) { return v != nullptr && text == v; };
  const auto number = [](const char* v) {
    long n = 0;
    if (v == nullptr || *v == '\0') return -1L;
    for (const char* p = v; *p != '\0'; ++p) {
      if (*p < '0' || *p > '9' || n > 100000000) return -1L;
      n = n * 10 + (*p - '0');
    }
    return n;
  };
  if (is(h.override_value, "0")) return false;
  if (is(h.override_value, "1")) return true;
  // A multiplexer stands between: what its outer terminal takes is unknown.
  if (h.inside_multiplexer) return false;
  const std::string_view term = h.term != nullptr ? h.term : "";
  for (std::string_view family : {"xterm-kitty", "foot", "wezterm", "xterm-ghostty"}) {
    if (term.substr(0, family.size()) == family) return true;
  }
  for (std::string_view program : {"iTerm.app", "WezTerm", "vscode", "ghostty"}) {
    if (is(h.term_program, program)) return true;
  }
  if (number(h.vte_version) >= 5000) return true;
  if (number(h.konsole_version) >= 201200) return true;
  return h.wt_session != nullptr && *h.wt_session != '\0';
}

bool HasAlternateScroll(std::string_view term) {
  // xterm has the mode, and so do the terminals that call themselves xterm
  // (VTE's, Konsole, Windows Terminal); alacritty and foot have it under
  // their own names. tmux and screen do not (the mode never reaches the
  // terminal outside), nor do the Linux console, rxvt or the DEC and ANSI
  // descriptions.
  for (std::string_view family : {"xterm", "alacritty", "foot"}) {
    if (term.substr(0, family.size()) == family &&
        (term.size() == family.size() || term[family.size()] == '-')) {
      return true;
    }
  }
  return false;
}

std::string StrikeFallback(std::string_view term) {
  if (term == "xterm" || term.starts_with("xterm-")) return "\033[9m";
  return {};
}

std::string EnterBytes(const TermInfo& info, bool alt_scroll) {
  std::string out = info.smcup;
  if (alt_scroll && !info.smcup.empty()) out += "\033[?1007h";
  return out;
}

std::string LeaveBytes(const TermInfo& info, int rows, bool alt_scroll) {
  const Caps& c = info.caps;
  std::string out = c.sgr0 + FullRegion(info, rows) + c.cnorm + info.reset_shape;
  if (alt_scroll && !info.smcup.empty()) out += "\033[?1007l";
  if (!info.rmcup.empty()) {
    out += info.rmcup;
  } else if (rows > 0) {
    // Setting the scroll region homes the cursor on most terminals, and a
    // terminal without one keeps it where the last frame left it.
    c.cup(out, rows - 1, 0);
    out += c.cr.empty() ? "\r" : c.cr;
    out += c.ind.empty() ? "\n" : c.ind;
  }
  return out;
}

std::string FullRegion(const TermInfo& info, int rows) {
  std::string out;
  if (info.caps.has_csr && rows > 0) info.caps.csr(out, 0, rows - 1);
  return out;
}

}  // namespace quire::platform::terminal
