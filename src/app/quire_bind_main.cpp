// quire-bind: builds manuscript images from sources, dumps and checks them,
// and binds them into reader executables. Exit codes: 0 done, 1 an error in
// the input or a file, 2 a usage error.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bind/build.h"
#include "bind/bundle.h"
#include "bind/check.h"
#include "bind/document_check.h"
#include "bind/document_dump.h"
#include "bind/document_image_writer.h"
#include "bind/dump.h"
#include "bind/files.h"
#include "bind/source_document.h"
#include "import/book.h"
#include "import/document.h"
#include "import/document_import.h"
#include "bind/visible_text.h"

namespace {

using namespace quire::bind;

constexpr const char kUsage[] =
    "Usage: quire-bind COMMAND ...\n"
    "\n"
    "  quire-bind build DOCUMENT -o IMAGE [--from FORMAT] [--format 1|2] [--cut]\n"
    "      Build an image from a source or a document (Markdown, a formatted\n"
    "      manual page, plain text; - reads standard input) and print its\n"
    "      figures. FORMAT: markdown, man, text or qsrc (default: by the file's\n"
    "      extension, else its content). A document the manuscript image\n"
    "      (format 1) cannot carry exactly (a character outside code page 437,\n"
    "      a tilde, a line over 255 characters, more than the image holds)\n"
    "      becomes a document image (format 2); a source stays format 1.\n"
    "      --format forces one. --cut keeps the part of a document that fits\n"
    "      in format 1 when it is longer than that image holds.\n"
    "  quire-bind dump IMAGE\n"
    "      Print an image (or the one inside a bound reader): format 1 as a\n"
    "      source, format 2 as a listing of its lines and style runs.\n"
    "  quire-bind check IMAGE\n"
    "      Test an image of either format (or the one inside a bound reader)\n"
    "      for every rule of a well-formed image and name each violation.\n"
    "  quire-bind bind IMAGE|DOCUMENT -o BOOK [--reader READER] [--from F]\n"
    "                  [--format 1|2] [--cut]\n"
    "      Write a standalone reader that carries the image (a document is built on\n"
    "      the way, as build does). READER defaults to quire-reader, else quire,\n"
    "      beside quire-bind; an image already bound into READER is replaced.\n"
    "  quire-bind -h | --help | -V | --version\n"
    "\n"
    "Source syntax: one manuscript line per source line. Directives on lines of\n"
    "their own: @title TEXT, @margin N, @scheme N, @menu-colours N, @heading TEXT,\n"
    "@info TEXT, @output none|print|file|both, @compress on|off, @section [TITLE].\n"
    "@@ starts a text line with @. Inline: {b}{/b} bold, {i}{/i} italic,\n"
    "{u}{/u} underline, {~} hidden mark, {{ a literal {.\n";

// Messages quote file names and input; VisibleText keeps their control
// bytes from reaching the terminal.
int Usage(const std::string& message) {
  std::fprintf(stderr, "quire-bind: %s\nTry 'quire-bind --help'.\n", VisibleText(message).c_str());
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "quire-bind: %s\n", VisibleText(message).c_str());
  return 1;
}

// Everything written to standard output reached it; a failure (a full disk,
// a closed pipe) is reported and turns the exit code into 1.
int FlushedOutput(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail("cannot write to standard output");
  return code;
}

// Refuses an output that is the source or image given, before anything is
// written: the rename into place would replace it with the output. (The
// reader may be the output: rebinding a book in place replaces its image.)
bool OutputIsNoInput(const std::string& output, const std::string& input, std::string* error) {
  if (!SameFile(output, input)) return true;
  *error = "cannot write " + output + ": it is the input " + input;
  return false;
}

// Which image a build writes: format 1 (the manuscript image) or format 2
// (a document image), or by the document.
enum class ImageFormat { kByDocument, kManuscript, kDocument };

struct Arguments {
  std::vector<std::string> files;
  std::string output;
  std::string reader;
  std::string from;  // --from FORMAT, empty: by extension and content
  ImageFormat format = ImageFormat::kByDocument;  // --format 1|2
  bool cut = false;  // --cut
};

// Reads the words after the command; false with a message on a bad one.
bool ParseArguments(int argc, char** argv, bool takes_output, bool takes_reader, Arguments* a,
                    std::string* error) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool output = arg == "-o" || arg == "--output";
    const bool reader = arg == "--reader";
    if (takes_output && arg == "--cut") {
      a->cut = true;
    } else if (takes_output && arg == "--from") {
      quire::import::Format format;
      if (i + 1 >= argc || !quire::import::ParseFormatWord(argv[i + 1], &format)) {
        *error = "--from needs markdown, man, text or qsrc";
        return false;
      }
      a->from = argv[++i];
    } else if (takes_output && arg == "--format") {
      const std::string_view word = i + 1 < argc ? argv[i + 1] : "";
      if (word != "1" && word != "2") {
        *error = "--format needs 1 (the manuscript image) or 2 (a document image)";
        return false;
      }
      a->format = word == "1" ? ImageFormat::kManuscript : ImageFormat::kDocument;
      ++i;
    } else if ((output && takes_output) || (reader && takes_reader)) {
      if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a file name";
        return false;
      }
      (output ? a->output : a->reader) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + std::string(arg);
      return false;
    } else {
      a->files.emplace_back(arg);
    }
  }
  if (a->files.size() != 1) {
    *error = a->files.empty() ? "a file name is missing" : "one file at a time";
    return false;
  }
  if (takes_output && a->output.empty()) {
    *error = "-o names the output file and is required";
    return false;
  }
  return true;
}

void PrintSourceErrors(const std::string& path, const std::vector<SourceError>& errors) {
  for (const SourceError& e : errors)
    std::fprintf(stderr, "%s:%d: %s\n", VisibleText(path).c_str(), e.line,
                 VisibleText(e.message).c_str());
}

// Writes the document image of d; false (the message printed) when the
// writer refuses it.
bool WriteDocument(const quire::store::Document& d, const std::string& shown,
                   std::vector<uint8_t>* image, std::string* figures) {
  std::string error;
  DocumentImageStats stats;
  *image = WriteDocumentImage(d, DocumentImageOptions{}, &error, &stats);
  if (image->empty()) {
    Fail(shown + ": cannot write the document image: " + error);
    return false;
  }
  *figures = FormatDocumentFigures(d.lines.size(), stats.text_bytes, stats.image_bytes);
  return true;
}

// A document (not a source) as a document image (format 2); false (the
// message printed) when it cannot be imported or written.
bool BuildDocumentImage(std::span<const uint8_t> text, const std::string& shown,
                        quire::import::Format format, bool truncated, bool allow_cut,
                        std::vector<uint8_t>* image, std::string* figures) {
  namespace import = quire::import;
  // A document image holds any length, but not more than was read.
  if (truncated && !allow_cut) {
    Fail(shown + ": the document does not fit: only its first " +
         std::to_string(import::kMaxDocumentBytes >> 20) +
         " MB were read (--cut keeps the part that was read)");
    return false;
  }
  import::DocumentImportOptions options;
  options.format = format;
  options.input_truncated = truncated;
  const import::DocumentImport imported = import::ImportDocument(shown, text, options);
  if (!imported.document) {
    Fail(shown + ": " + imported.error);
    return false;
  }
  return WriteDocument(imported.document->document(), shown, image, figures);
}

// A source as a document image: what the document has no field for is
// named once on standard error.
bool BuildSourceDocument(std::span<const uint8_t> text, const std::string& shown,
                         std::vector<uint8_t>* image, std::string* figures) {
  std::vector<SourceError> errors;
  const ParsedSource parsed = ParseSource(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &errors);
  if (!errors.empty()) {
    PrintSourceErrors(shown, errors);
    return false;
  }
  std::vector<std::string> dropped;
  const quire::store::Document d = SourceDocument(parsed, &dropped);
  for (const std::string& directive : dropped)
    std::fprintf(stderr, "%s: warning: %s has no place in a document image (format 2) and is "
                 "left out\n", VisibleText(shown).c_str(), directive.c_str());
  return WriteDocument(d, shown, image, figures);
}

// Whether the manuscript image (format 1) cannot carry the document
// exactly, by what its build reports: a character replaced (one outside
// code page 437, a tilde, a control byte, a byte that is not UTF-8), a line
// cut at 255 characters, or more than the image holds (the build's error
// or its cut).
bool NeedsDocumentImage(const quire::import::BookBuild& built) {
  const quire::import::ImportReport& r = built.report;
  return r.replaced.total > 0 || r.long_lines_cut > 0 || r.cut || !built.errors.empty();
}

// Builds the image of a source or a document, and its figures, which are
// printed once the output is written; false (messages printed) on error.
// Warnings (replaced characters, cut lines, directives left out) go to
// standard error.
bool BuildFromDocument(const Arguments& a, const std::vector<uint8_t>& text, bool truncated,
                       std::vector<uint8_t>* image, std::string* figures) {
  namespace import = quire::import;
  const std::string& path = a.files[0];
  const std::string shown = path == "-" ? "standard input" : path;
  import::Format format = import::DetectFormat(path == "-" ? "" : path, text);
  if (!a.from.empty()) import::ParseFormatWord(a.from, &format);
  if (format == import::Format::kImage) {
    Fail(shown + ": is an image already, not a document to build");
    return false;
  }
  // A source is a manuscript unless format 2 is asked for.
  if (format == import::Format::kQuireSource && a.format == ImageFormat::kDocument)
    return BuildSourceDocument(text, shown, image, figures);
  if (format != import::Format::kQuireSource && a.format == ImageFormat::kDocument)
    return BuildDocumentImage(text, shown, format, truncated, a.cut, image, figures);
  import::BookBuild built = import::BuildBook(text, shown, format, a.cut, truncated);
  if (format != import::Format::kQuireSource && a.format == ImageFormat::kByDocument &&
      NeedsDocumentImage(built))
    return BuildDocumentImage(text, shown, format, truncated, a.cut, image, figures);
  PrintSourceErrors(shown, built.warnings);
  if (!built.errors.empty()) {
    PrintSourceErrors(shown, built.errors);
    return false;
  }
  *figures = std::move(built.figures);
  *image = std::move(built.image);
  return true;
}

// Reads the document a build or a bind is given; "-" is standard input.
bool ReadInput(const std::string& path, std::vector<uint8_t>* bytes, bool* truncated) {
  std::string error;
  if (quire::import::ReadDocument(path, bytes, truncated, &error)) return true;
  Fail("cannot read " + error);
  return false;
}

int Build(const Arguments& a) {
  std::vector<uint8_t> text, image;
  std::string error, figures;
  if (!OutputIsNoInput(a.output, a.files[0], &error)) return Fail(error);
  bool truncated = false;
  if (!ReadInput(a.files[0], &text, &truncated)) return 1;
  if (!BuildFromDocument(a, text, truncated, &image, &figures)) return 1;
  if (!ReplaceFile(a.output, image, false, &error)) return Fail(error);
  std::printf("%s\n", figures.c_str());
  return FlushedOutput(0);
}

// Reads an image file or a bound reader and finds the image in it; false
// (with the message written) when it cannot.
bool ReadImageOf(const std::string& path, std::vector<uint8_t>* file, ImageInFile* found) {
  std::string error;
  if (!ReadFileBytes(path, file, &error)) {
    Fail(error);
    return false;
  }
  *found = FindImageInFile(*file);
  if (!found->found) {
    Fail(path + ": " + found->error);
    return false;
  }
  return true;
}

// The check of the image found, by its kind.
std::vector<std::string> CheckAnyImage(const ImageInFile& found) {
  return found.document ? CheckDocumentImage(found.image) : CheckImage(found.image);
}

int Dump(const Arguments& a) {
  const std::string& path = a.files[0];
  std::vector<uint8_t> file;
  ImageInFile found;
  if (!ReadImageOf(path, &file, &found)) return 1;
  std::vector<std::string> warnings;
  if (found.document) {
    std::string error;
    const std::string listing = DumpDocumentImage(found.image, &error);
    if (listing.empty() && !error.empty()) return Fail(path + ": " + error);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return FlushedOutput(0);
  }
  const std::string source = DumpImage(found.image, &warnings);
  std::fwrite(source.data(), 1, source.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail("cannot write the dump");
  for (const std::string& w : warnings)
    std::fprintf(stderr, "%s: not exact: %s\n", VisibleText(path).c_str(), VisibleText(w).c_str());
  return warnings.empty() ? 0 : 1;
}

int Check(const Arguments& a) {
  const std::string& path = a.files[0];
  std::vector<uint8_t> file;
  ImageInFile found;
  if (!ReadImageOf(path, &file, &found)) return 1;
  const std::vector<std::string> problems = CheckAnyImage(found);
  const std::string shown = VisibleText(path);
  for (const std::string& p : problems)
    std::printf("%s: %s\n", shown.c_str(), VisibleText(p).c_str());
  if (problems.empty()) std::printf("%s: well-formed\n", shown.c_str());
  return FlushedOutput(problems.empty() ? 0 : 1);
}

std::string OwnDirectory() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// An image that check rejects is not bound: a reader would show it wrong.
// False (each violation named) when it is ill-formed.
bool RefuseIllFormed(const std::string& path, const ImageInFile& found) {
  const std::vector<std::string> problems = CheckAnyImage(found);
  if (problems.empty()) return true;
  for (const std::string& p : problems)
    std::fprintf(stderr, "%s: %s\n", VisibleText(path).c_str(), VisibleText(p).c_str());
  Fail(path + ": not bound, the image is not well-formed (see quire-bind check)");
  return false;
}

int Bind(const Arguments& a) {
  std::vector<uint8_t> input, built, reader;
  std::string error, figures;
  const std::string& path = a.files[0];
  if (!OutputIsNoInput(a.output, path, &error)) return Fail(error);
  bool truncated = false;
  if (!ReadInput(path, &input, &truncated)) return 1;
  std::span<const uint8_t> image;
  const ImageInFile found = a.from.empty() ? FindImageInFile(input) : ImageInFile{};
  if (found.found) {
    if (a.format != ImageFormat::kByDocument &&
        found.document != (a.format == ImageFormat::kDocument))
      return Fail(path + ": is an image of format " + (found.document ? "2" : "1") +
                  " already; --format does not convert an image");
    if (!RefuseIllFormed(path, found)) return 1;
    image = found.image;
  } else if (found.damaged) {
    return Fail(path + ": " + found.error);
  } else {
    if (!BuildFromDocument(a, input, truncated, &built, &figures)) return 1;
    image = built;
  }
  std::string reader_path = a.reader;
  if (reader_path.empty()) {
    reader_path = DefaultReader(OwnDirectory());
    if (reader_path.empty())
      return Fail("no quire-reader or quire beside quire-bind; name one with --reader");
  }
  if (!ReadFileBytes(reader_path, &reader, &error)) return Fail(error);
  const std::vector<uint8_t> book = BindReader(reader, image, &error);
  if (book.empty()) return Fail(reader_path + ": " + error);
  if (!ReplaceFile(a.output, book, true, &error)) return Fail(error);
  if (!figures.empty()) std::printf("%s\n", figures.c_str());
  return FlushedOutput(0);
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage("a command is missing");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return FlushedOutput(0);
  }
  if (command == "--version" || command == "-V") {
    std::printf("quire-bind %s\n", QUIRE_VERSION);
    return FlushedOutput(0);
  }
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return FlushedOutput(0);
    }
  }
  Arguments a;
  std::string error;
  const bool build = command == "build", dump = command == "dump", check = command == "check",
             bind = command == "bind";
  if (!build && !dump && !check && !bind)
    return Usage((command.starts_with("-") ? "unknown option " : "unknown command ") +
                 std::string(command));
  if (!ParseArguments(argc, argv, build || bind, bind, &a, &error)) return Usage(error);
  if (build) return Build(a);
  if (dump) return Dump(a);
  if (check) return Check(a);
  return Bind(a);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("quire-bind: out of memory\n", stderr);
    return 1;
  }
}
