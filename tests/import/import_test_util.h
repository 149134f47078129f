// Shows imported lines as text: style codes as {b} {/b} {i} {/i} {u} {/u},
// code page 437 bytes as their characters in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "base/utf8.h"
#include "bind/source.h"
#include "import/document.h"

namespace quire::import {

inline std::string Shown(std::string_view stored) {
  std::string out;
  for (const char ch : stored) {
    switch (static_cast<uint8_t>(ch)) {
      case 6: out += "{b}"; break;
      case 5: out += "{/b}"; break;
      case 16: out += "{i}"; break;
      case 17: out += "{/i}"; break;
      case 3: out += "{u}"; break;
      case 4: out += "{/u}"; break;
      default: AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(ch))); break;
    }
  }
  return out;
}

inline std::vector<std::string> ShownLines(const ImportedDocument& doc) {
  std::vector<std::string> lines;
  for (const std::string& l : doc.source.image.lines) lines.push_back(Shown(l));
  return lines;
}

inline ImportedDocument Import(std::string_view text, Format format, std::string name = "doc") {
  ImportOptions options;
  options.name = std::move(name);
  return ImportDocument(text, format, options);
}

}  // namespace quire::import
