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
#include "bind/dump.h"
#include "bind/files.h"
#include "import/book.h"
#include "import/document.h"
#include "bind/visible_text.h"

namespace {

using namespace quire::bind;

constexpr const char kUsage[] =
    "Usage: quire-bind COMMAND ...\n"
    "\n"
    "  quire-bind build DOCUMENT -o IMAGE [--from FORMAT] [--cut]\n"
    "      Build a manuscript image from a source or a document (Markdown, a\n"
    "      formatted manual page, plain text; - reads standard input) and print\n"
    "      its figures. FORMAT: markdown, man, text or qsrc (default: by the\n"
    "      file's extension, else its content). --cut keeps the part of a\n"
    "      document that fits when it is longer than an image holds.\n"
    "  quire-bind dump IMAGE\n"
    "      Print an image (or the one inside a bound reader) as a source.\n"
    "  quire-bind check IMAGE\n"
    "      Test an image (or the one inside a bound reader) for every rule of a\n"
    "      well-formed image and name each violation.\n"
    "  quire-bind bind IMAGE|DOCUMENT -o BOOK [--reader READER] [--from F] [--cut]\n"
    "      Write a standalone reader that carries the image (a document is built on\n"
    "      the way). READER defaults to quire-reader, else quire, beside quire-bind;\n"
    "      an image already bound into READER is replaced.\n"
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

struct Arguments {
  std::vector<std::string> files;
  std::string output;
  std::string reader;
  std::string from;  // --from FORMAT, empty: by extension and content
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

// Builds the image of a source or a document, and its figures, which are
// printed once the output is written; false (messages printed) on error.
// Warnings (replaced characters, cut lines) go to standard error.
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
  import::BookBuild built = import::BuildBook(text, shown, format, a.cut, truncated);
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

int Dump(const Arguments& a) {
  const std::string& path = a.files[0];
  std::vector<uint8_t> file;
  ImageInFile found;
  if (!ReadImageOf(path, &file, &found)) return 1;
  std::vector<std::string> warnings;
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
  const std::vector<std::string> problems = CheckImage(found.image);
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
bool RefuseIllFormed(const std::string& path, std::span<const uint8_t> image) {
  const std::vector<std::string> problems = CheckImage(image);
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
    if (!RefuseIllFormed(path, found.image)) return 1;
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
