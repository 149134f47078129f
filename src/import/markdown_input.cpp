// What the Markdown parsers are given: the front matter blanked, image
// openers that would cost the parser quadratic time escaped.
#include "import/markdown_input.h"

namespace quire::import {
namespace {
constexpr size_t kBracketWorkPerByte = 64;
}  // namespace

// Blanks a front matter block (--- to --- or ..., at the very start) so that
// the parser never sees it; the line numbers stay. The text itself when it
// has none; else the blanked copy, held in *blanked.
std::string_view WithoutFrontMatter(std::string_view text, std::string* blanked) {
  if (!(text.starts_with("---\n") || text.starts_with("---\r\n"))) return text;
  size_t pos = text.find('\n') + 1;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    if (l.ends_with('\r')) l.remove_suffix(1);
    if (l == "---" || l == "...") {
      blanked->assign(text);
      for (size_t i = 0; i < end; ++i)
        if ((*blanked)[i] != '\n') (*blanked)[i] = ' ';
      return *blanked;
    }
    pos = end + 1;
  }
  return text;
}

std::string_view FrontMatter(std::string_view text) {
  if (!(text.starts_with("---\n") || text.starts_with("---\r\n"))) return {};
  const size_t begin = text.find('\n') + 1;
  size_t pos = begin;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    if (l.ends_with('\r')) l.remove_suffix(1);
    if (l == "---" || l == "...") return text.substr(begin, pos - begin);
    pos = end + 1;
  }
  return {};
}

// cmark walks every image opener still open each time it closes a link,
// so a paragraph of "![" never closed followed by links costs the product
// of their counts: a megabyte of "![[]()" takes minutes. A paragraph cannot
// cross a blank line, and every link takes one "[" that is no image's, so
// per run of non-blank lines the image openers times the other openers
// bound that work; where it passes kBracketWorkPerByte for each byte of the
// run, every "![" of the run is written "!\[". cmark shows such a "![" as
// text, as it shows an opener that is never closed; only images in such a
// run, which no document has, show as written. The lines stay where they
// were. The text itself when nothing was changed; else the changed copy,
// held in *defused.
std::string_view DefuseImageOpeners(std::string_view text, std::string* defused) {
  bool changed = false;
  size_t start = 0;  // of the current run of non-blank lines
  const auto end_run = [&](size_t end, size_t images, size_t links) {
    const std::string_view run = text.substr(start, end - start);
    const bool defuse = images * links > kBracketWorkPerByte * run.size();
    if (defuse && !changed) {
      changed = true;
      defused->assign(text.substr(0, start));
    }
    if (defuse) {
      for (size_t i = 0; i < run.size(); ++i) {
        defused->push_back(run[i]);
        if (run[i] == '!' && i + 1 < run.size() && run[i + 1] == '[') defused->push_back('\\');
      }
    } else if (changed) {
      defused->append(run);
    }
    start = end;
  };
  size_t images = 0, links = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(pos, end - pos);
    if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      end_run(pos, images, links);
      images = links = 0;
    } else {
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '[') ++(i > 0 && line[i - 1] == '!' ? images : links);
    }
    pos = end;
  }
  end_run(text.size(), images, links);
  return changed ? std::string_view(*defused) : text;
}

}  // namespace quire::import
