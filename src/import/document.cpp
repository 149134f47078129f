// Formats, the import of one document, what the info window tells of it, and
// its layout as an image.
#include "import/document.h"

#include <cstring>

#include "base/number_text.h"
#include "bind/bundle.h"
#include "bind/build.h"
#include "bind/compressor.h"
#include "bind/image_writer.h"
#include "import/document_builder.h"
#include "store/manuscript.h"

namespace quire::import {
namespace {


// Overstrike ("X\bX", "_\bX") or an SGR sequence in the first 64 KB.
bool LooksFormatted(std::string_view text) {
  // Only the first 64 KB is searched, which bounds the cost on a long text. The search starts at
  // index 1 and stops before the last byte, so both neighbours of a backspace can be read. A run
  // of backspaces does not count: each side must hold some other character.
  text = text.substr(0, 64 * 1024);
  // From one backspace or escape to the next (a text has few or none).
  for (size_t i = text.find('\b', 1); i != std::string_view::npos && i + 1 < text.size();
       i = text.find('\b', i + 1))
    if (text[i - 1] != '\b' && text[i + 1] != '\b') return true;
  // The bound e + 2 leaves room for the bracket and at least one byte after it.
  for (size_t e = text.find('\x1b'); e != std::string_view::npos && e + 2 < text.size();
       e = text.find('\x1b', e + 1)) {
    if (text[e + 1] != '[') continue;
    // Skips the parameters, digits and semicolons, to reach the final byte. "ESC[1;31m" stops at m
    // and counts, and so does "ESC[m" with no parameters; "ESC[2J" stops at J, and the search goes
    // on from the next escape.
    size_t j = e + 2;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
    if (j < text.size() && text[j] == 'm') return true;
  }
  return false;
}

// A page as the formatter lays it out for a pipe, styles stripped: its
// first non-empty line begins and ends with the page's name, "LS(1)".
bool LooksLikePageHeader(std::string_view text) {
  while (text.starts_with("\n")) text.remove_prefix(1);
  std::string_view line = text.substr(0, text.find('\n'));
  while (line.ends_with(' ') || line.ends_with('\r')) line.remove_suffix(1);
  const size_t space = line.find(' ');
  // The shortest name that can pass is four characters, as in "X(1)", so an earlier space rules
  // the line out. An empty text ends here too, having no space.
  if (space == std::string_view::npos || space < 4) return false;
  const std::string_view name = line.substr(0, space);
  const size_t open = name.find('(');
  if (open == std::string_view::npos || open == 0 || !name.ends_with(')')) return false;
  // The index is in range: the name ends with ")", so the "(" found cannot be its last character.
  // "ab()" fails here because ")" is no digit.
  if (name[open + 1] < '0' || name[open + 1] > '9') return false;
  // The name must stand twice with something between: "LS(1)" has 5 characters, so its line needs
  // more than 10.
  return line.size() > name.size() * 2 && line.ends_with(name);
}

// A first line that is one of the source format's directives.
bool LooksLikeSource(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The trailing space makes a directive match as a whole word, so "@titles" is not taken for
  // "@title ". "@section" has none and matches whatever follows it.
  static constexpr std::string_view kDirectives[] = {
      "@title ", "@margin ", "@scheme ", "@menu-colours ", "@heading ", "@info ",
      "@output ", "@compress ", "@section"};
  for (const std::string_view d : kDirectives)
    if (text.starts_with(d)) return true;
  return false;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return WithThousands(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The directories go first, so that a dot in "notes.d/readme" is not taken for the file's.
// "a.tar.gz" gives "gz"; ".profile" and "name." both give nothing. The result is a view into the
// caller's name and lives no longer than it does.
std::string_view FileExtension(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Folds A to Z by hand, so the locale plays no part and bytes beyond ASCII must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view FormatName(Format f) {
  switch (f) {
    case Format::kMarkdown: return "Markdown";
    case Format::kManualPage: return "manual page";
    case Format::kPlainText: return "plain text";
    case Format::kQuireSource: return "Quire source";
    case Format::kImage: return "image";
  }
  return "plain text";
}

bool ParseFormatWord(std::string_view word, Format* f) {
  struct Word {
    std::string_view text;
    Format format;
  };
  static constexpr Word kWords[] = {
      {"markdown", Format::kMarkdown}, {"md", Format::kMarkdown},
      {"man", Format::kManualPage},    {"text", Format::kPlainText},
      {"plain", Format::kPlainText},   {"qsrc", Format::kQuireSource},
      {"image", Format::kImage},
  };
  // *f is written only on a match, so a caller's earlier value survives an unknown word.
  for (const Word& w : kWords) {
    if (EqualsIgnoringCase(word, w.text)) {
      *f = w.format;
      return true;
    }
  }
  return false;
}

Format DetectFormat(std::string_view file_name, std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view ext = FileExtension(file_name);
  if (EqualsIgnoringCase(ext, "md") || EqualsIgnoringCase(ext, "markdown")) return Format::kMarkdown;
  if (EqualsIgnoringCase(ext, "qsrc")) return Format::kQuireSource;
  if (EqualsIgnoringCase(ext, "img")) return Format::kImage;
  // At most three characters: "1", "1p" and "3pm" pass, "2024" does not.
  if (!ext.empty() && ext[0] >= '1' && ext[0] <= '9' && ext.size() <= 3) return Format::kManualPage;
  // From here the name has settled nothing and the content decides. A damaged image still counts
  // as an image, so its bytes are not taken for text.
  const bind::ImageInFile image = bind::FindImageInFile(bytes);
  if (image.found || image.damaged) return Format::kImage;
  if (LooksFormatted(text) || LooksLikePageHeader(text)) return Format::kManualPage;
  if (LooksLikeSource(text)) return Format::kQuireSource;
  return Format::kPlainText;
}

ImportedDocument ImportDocument(std::string_view text, Format format, const ImportOptions& options) {
  ImportedDocument doc;
  doc.name = options.name;
  doc.report.format = format;
  // A Quire source skips the builder: its faults go to doc.errors, and of the report only the
  // format is filled in.
  if (format == Format::kQuireSource) {
    doc.source = bind::ParseSource(text, &doc.errors);
    return doc;
  }
  // This only sets a flag; the format stays as given, and DescribeDocument puts the binary wording
  // in its place.
  doc.report.binary = text.substr(0, 64 * 1024).find('\0') != std::string_view::npos;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  DocumentBuilder b = StartDocument(&doc);
  switch (format) {
    case Format::kMarkdown: ImportMarkdown(text, b); break;
    case Format::kManualPage: ImportManualPage(text, b); break;
    default: ImportPlainText(text, b); break;
  }
  FinishDocument(b, options.input_truncated);
  return doc;
}

std::vector<std::string> DescribeDocument(const ImportedDocument& doc) {
  const ImportReport& r = doc.report;
  std::vector<std::string> utf8;
  utf8.push_back(doc.name);
  std::string kind(FormatName(r.format));
  if (r.binary) kind = "binary data, shown as plain text";
  utf8.push_back(kind + ", " + Plural(doc.source.image.lines.size(), "line", "lines"));
  if (r.replaced.total > 0) {
    utf8.push_back(Plural(static_cast<size_t>(r.replaced.total), "character", "characters") +
                   " replaced (" + Plural(r.replaced.distinct.size(), "kind", "kinds") + ")");
  } else {
    utf8.push_back("no character replaced");
  }
  if (r.long_lines_cut > 0)
    utf8.push_back(Plural(static_cast<size_t>(r.long_lines_cut), "line", "lines") +
                   " cut at 255 characters");
  if (r.titles_shortened > 0)
    utf8.push_back(Plural(static_cast<size_t>(r.titles_shortened), "menu title", "menu titles") +
                   " shortened");
  if (r.headings_not_in_menu > 0)
    utf8.push_back(Plural(static_cast<size_t>(r.headings_not_in_menu), "heading", "headings") +
                   " past the 56th left out of the menu");
  if (r.cut) {
    utf8.push_back("Cut at its line " + WithThousands(static_cast<size_t>(r.cut_line)) + ":");
    utf8.push_back(r.cut_reason);
  }
  utf8.push_back("");
  utf8.push_back("Opened in memory; nothing is saved.");
  std::vector<std::string> lines;
  // Converting these lines may replace characters too; a log of its own keeps them out of the
  // document's count.
  ReplacementLog ignored;
  for (const std::string& u : utf8) {
    // Lines past the limit are dropped from the end, so the order above is also the order of
    // importance.
    if (lines.size() >= static_cast<size_t>(store::kMaxInfoLines)) break;
    std::string stored;
    ConvertText(u, 0, &stored, &ignored);
    // Measured after conversion, in stored bytes. Three dots and the last kInfoLineMax - 3 bytes
    // make exactly kInfoLineMax.
    if (stored.size() > static_cast<size_t>(store::kInfoLineMax)) {
      // A long name keeps its end, where the file's own name stands.
      stored = "..." + stored.substr(stored.size() - (store::kInfoLineMax - 3));
    }
    lines.push_back(std::move(stored));
  }
  return lines;
}

std::string TooLongMessage(const ImportReport& report) {
  return "the document does not fit: " + report.cut_reason +
         "; this is the first line left out (--cut keeps the part that fits)";
}

LaidOutImage LayOutImage(ImportedDocument* doc, bool compress, bool allow_cut) {
  LaidOutImage out;
  // Everything but the lines is copied; the lines are copied only when they
  // are stored plain, else encoded straight from the document's own.
  const std::vector<std::string>& plain = doc->source.image.lines;
  bind::ImageDescription d;
  {
    // The lines are set aside so that the copy of the description does not include them, then put
    // back. plain refers to the vector itself, not its contents, so it is valid again after the
    // block but must not be read inside it.
    std::vector<std::string> lines = std::move(doc->source.image.lines);
    d = doc->source.image;
    doc->source.image.lines = std::move(lines);
  }
  size_t unplaced = 0;
  bool fits = false;
  out.plain_bytes = bind::StoredBytes(plain);
  // The total is a cheap first test; PackChunks still has to find a place for each line. A source
  // that sets the compression flag itself skips the plain attempt.
  if (!compress && d.compression_flag == 0 && out.plain_bytes <= store::kSlotCount * store::kSlotSize) {
    fits = bind::PackChunks(plain, &d.chunk_starts, &unplaced);
    if (fits) d.lines = plain;
  }
  // The reader wants its first screen soon and only needs the text to fit:
  // the quick choice of fragments first; the binder's, which saves most,
  // when that does not fit, and always for a book.
  for (const bind::TableChoice how : {bind::TableChoice::kQuick, bind::TableChoice::kBest}) {
    // Plain lines that fit skip both passes, and a quick success skips the best one. With compress
    // set, only the best pass runs. Each pass encodes from plain again, never from the last pass's
    // output.
    if (fits || (compress && how == bind::TableChoice::kQuick)) continue;
    d.compression_flag = 1;
    d.fragments = bind::ChooseFragments(plain, how);
    d.lines = bind::EncodeLines(d.fragments, plain);
    fits = bind::PackChunks(d.lines, &d.chunk_starts, &unplaced);
  }
  if (!fits) {
    if (!allow_cut) {
      out.error = "the text does not fit: its stored bytes need more than the six slots of " +
                  WithThousands(store::kSlotSize) +
                  " bytes; this is the first line that finds no room";
      // unplaced comes from the last packing tried and indexes the laid-out lines; line_origin
      // turns it into a line of the document.
      out.error_line = doc->source.line_origin[unplaced];
      return out;
    }
    // Keeps the lines that fit, less as many as the note of the cut needs
    // room for, and says so. The note names the first line left out, so
    // its length changes with the lines it follows.
    ImportReport& r = doc->report;
    r.cut = true;
    r.cut_reason = "a book holds at most " +
                   WithThousands(store::kSlotCount * store::kSlotSize) + " bytes of text";
    // The fragments are not chosen again: the lines kept are already encoded with them, so only
    // the note needs encoding.
    const bind::LineEncoder encoder(d.fragments);
    size_t keep = unplaced;
    std::string note;
    for (;;) {
      r.cut_line = doc->source.line_origin[keep];
      note = "[The document is cut here: it goes on at its line " +
             WithThousands(static_cast<uint64_t>(r.cut_line)) + "; " + r.cut_reason + ".]";
      d.lines.resize(keep);
      d.lines.push_back(encoder.Encode(note));
      if (bind::PackChunks(d.lines, &d.chunk_starts, &unplaced)) break;
      // keep is unsigned, so zero must be caught before it is lowered.
      if (keep == 0) {
        out.error = "the text does not fit the six slots";
        return out;
      }
      --keep;
    }
    // The document is trimmed only once the packing has succeeded, since line_origin was needed
    // whole until then. Lines and origins must stay equal in number, so the note gets an origin as
    // well. It goes in here as plain text, while d.lines holds it encoded.
    doc->source.image.lines.resize(keep);
    doc->source.line_origin.resize(keep);
    doc->source.image.lines.push_back(note);
    doc->source.line_origin.push_back(r.cut_line);
    // Sections beyond the last remaining line would point at nothing. They are taken off the back,
    // which relies on their rising order, and the menu titles are then cut to the same count.
    bind::ImageDescription& kept = doc->source.image;
    while (!kept.sections.empty() && kept.sections.back() > kept.lines.size()) kept.sections.pop_back();
    while (kept.menu_titles.size() > kept.sections.size()) kept.menu_titles.pop_back();
    // Comes after the trimming and after r.cut is set, so that the line count and the cut are told
    // as they now stand. d was copied earlier and needs the new values too.
    kept.info_lines = DescribeDocument(*doc);
    d.sections = kept.sections;
    d.menu_titles = kept.menu_titles;
    d.info_lines = kept.info_lines;
  }
  out.compressed = d.compression_flag != 0;
  out.stored_bytes = bind::StoredBytes(d.lines);
  // An empty image is the sign of failure; the error is cleared otherwise, so a caller finds
  // either an image or a reason.
  out.image = bind::WriteImage(d, &out.error);
  if (!out.image.empty()) out.error.clear();
  return out;
}

}  // namespace quire::import
