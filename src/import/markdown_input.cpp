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

namespace {

bool Blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The line without up to three blanks in front; npos-free.
std::string_view Unindented(std::string_view line, size_t most = 3) {
  size_t n = 0;
  while (n < line.size() && n < most && line[n] == ' ') ++n;
  return line.substr(n);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A list item's marker at the line's start: -, + or * or up to nine digits
// and . or ), then a blank or the line's end.
bool OpensListItem(std::string_view line) {
  size_t n = 0;
  if (!line.empty() && (line[0] == '-' || line[0] == '+' || line[0] == '*')) {
    n = 1;
  } else {
    while (n < line.size() && n < 10 && line[n] >= '0' && line[n] <= '9') ++n;
    if (n == 0 || n > 9 || n >= line.size() || (line[n] != '.' && line[n] != ')')) return false;
    ++n;
  }
  return n == line.size() || line[n] == ' ' || line[n] == '\t' || line[n] == '\r' ||
         line[n] == '\n';
}

// The end marker of an HTML block that a blank line does not end, when the
// line (without its indent) opens one; empty when it opens none.
std::string_view HtmlBlockEnd(std::string_view l) {
  if (l.empty() || l[0] != '<') return {};
  for (std::string_view tag : {"script", "pre", "style", "textarea"}) {
    if (!StartsWithNoCase(l.substr(1), tag)) continue;
    const size_t after = 1 + tag.size();
    if (after == l.size() || l[after] == ' ' || l[after] == '\t' || l[after] == '>' ||
        l[after] == '\r' || l[after] == '\n') {
      if (tag == "script") return "</script>";
      if (tag == "pre") return "</pre>";
      if (tag == "style") return "</style>";
      return "</textarea>";
    }
  }
  if (l.starts_with("<!--")) return "-->";
  if (l.starts_with("<?")) return "?>";
  if (l.starts_with("<![CDATA[")) return "]]>";
  if (l.size() > 2 && l[1] == '!' && ((l[2] >= 'A' && l[2] <= 'Z') || (l[2] >= 'a' && l[2] <= 'z')))
    return ">";
  return {};
}

bool ContainsNoCase(std::string_view s, std::string_view what) {
  for (size_t i = 0; i + what.size() <= s.size(); ++i)
    if (StartsWithNoCase(s.substr(i), what)) return true;
  return false;
}

}  // namespace

// A scan line by line that keeps only what can run across a blank line: a
// code fence (opened at any indent, as a list item's may be; closed by a
// run of the same character at least as long, indented by at most three
// blanks) and the HTML blocks that end at a marker. Where it is unsure it
// keeps going, so a cut comes later or not at all; the parser's view of
// the part is checked after (ParseMarkdown's runs_to_end).
size_t MarkdownPartEnd(std::string_view text, size_t at_least, size_t at_most) {
  size_t pos = 0;
  if (const std::string_view matter = FrontMatter(text); !matter.empty()) {
    pos = static_cast<size_t>(matter.data() + matter.size() - text.data());
    pos = text.find('\n', pos);  // the closing fence's line
    pos = pos == std::string_view::npos ? text.size() : pos + 1;
  }
  char fence = 0;
  size_t fence_length = 0;
  std::string_view html_end;
  bool after_blank = false;
  while (pos < text.size() && pos <= at_most) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(pos, end - pos);
    if (fence != 0) {
      const std::string_view l = Unindented(line);
      size_t n = 0;
      while (n < l.size() && l[n] == fence) ++n;
      if (n >= fence_length && Blank(l.substr(n))) fence = 0;
      after_blank = false;
    } else if (!html_end.empty()) {
      if (ContainsNoCase(line, html_end)) html_end = {};
      after_blank = false;
    } else if (Blank(line)) {
      after_blank = true;
    } else {
      if (after_blank && pos >= at_least && line[0] != ' ' && line[0] != '\t' &&
          line[0] != '>' && line[0] != '|' && !OpensListItem(line))
        return pos;
      after_blank = false;
      const std::string_view l = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
      if (l.starts_with("```") || l.starts_with("~~~")) {
        fence = l[0];
        fence_length = 0;
        while (fence_length < l.size() && l[fence_length] == fence) ++fence_length;
        // A backtick fence's info string holds no backtick: else it is code
        // inside a line.
        if (fence == '`' && l.substr(fence_length).find('`') != std::string_view::npos) fence = 0;
      } else if (const std::string_view closing = HtmlBlockEnd(Unindented(line));
                 !closing.empty()) {
        if (!ContainsNoCase(line.substr(1), closing)) html_end = closing;
      }
    }
    pos = end;
  }
  return text.size();
}

}  // namespace quire::import
