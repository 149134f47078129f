// Text written for a terminal, read line by line into document lines: the
// SGR sequences (bold, italic, underline, strikethrough, reverse, the 16, 256
// and RGB colours, their resets) and overstrike ("x\bx" bold, "_\bx"
// underline) become style runs beside the text; the hyperlinks of OSC 8
// become link runs; every other escape sequence (CSI, OSC, DCS and the other
// strings up to BEL or ST, the two-byte escapes) is dropped. Every other byte
// stays as it is: tabs, controls and bytes that are not UTF-8 included (the
// viewer shows them in visible forms).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/document.h"

namespace quire::import {

// What a terminal's SGR state says of the text that follows.
struct TerminalStyle {
  uint16_t flags = 0;  // store::kBold, kItalic, kUnderline, kStrikethrough
  bool reverse = false;
  store::Colour foreground;
  store::Colour background;
  bool has_link = false;
  uint64_t link = 0;  // with has_link, an index into the link targets
  bool operator==(const TerminalStyle&) const = default;
};

// The run a style gives, without its place: reverse swaps the colours (the
// terminal's own colours, which a run cannot name, reverse to black on light
// grey).
store::StyleRun RunOfStyle(const TerminalStyle& s);

class TerminalTextReader {
 public:
  // links: where the targets of OSC 8 hyperlinks are added (each distinct
  // target once); null drops hyperlinks.
  explicit TerminalTextReader(std::vector<std::string>* links = nullptr) : links_(links) {}

  // Reads one line (without its line end) into *out, replacing what it held.
  // The style state goes on from the line before, as on a terminal.
  void ReadLine(std::string_view line, store::DocumentLine* out);

  // Whether any sequence or overstrike was read so far.
  bool SawFormatting() const { return saw_formatting_; }

 private:
  void ApplySgr(std::string_view params);
  void ApplyOsc(std::string_view payload);
  uint64_t LinkIndex(std::string_view target);

  TerminalStyle state_;
  std::vector<std::string>* links_;
  std::unordered_map<std::string, uint64_t> link_index_;
  bool saw_formatting_ = false;
};

}  // namespace quire::import
