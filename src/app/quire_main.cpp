// The reader's main(): reads the options, finds the manuscript image bound
// into its own executable, reads it in place, and runs the reader on the
// terminal, or writes the manuscript as plain text when the standard output
// is not one.
#include <fcntl.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <memory>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "base/visible_text.h"
#include "import/document.h"
#include "import/mapped_file.h"
#include "output/document_text.h"
#include "reader/document_places.h"
#include "output/pipe_output.h"
#include "platform/pc.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_caps.h"
#include "store/bound_image.h"
#include "store/document_image.h"
#include "store/manuscript.h"
#include "reader/command_line.h"
#include "reader/open_document.h"
#include "reader/option_words.h"
#include "reader/program.h"
#include "reader/remembered_places.h"
#include "reader/session.h"
#include "viewer/display_rows.h"

namespace {

// The name the program was started by, as every message shows it: a link
// named with control bytes shows them as visible escapes.
std::string ProgramName(const char* argv0) {
  std::string name = argv0 ? argv0 : "quire";
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return name.empty() ? "quire" : quire::VisibleText(name);
}

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

// The size of the terminal on `fd`, 80 x 24 where it does not say.
TerminalSize TerminalSizeOf(int fd) {
  TerminalSize size;
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.columns = ws.ws_col;
    size.rows = ws.ws_row;
  }
  return size;
}

// Whether the document's lines, wrapped at the terminal's width, take fewer
// rows than the terminal has (one is left for the shell's prompt after it).
bool FitsOneScreen(quire::store::DocumentStore& doc, const TerminalSize& size) {
  const uint64_t room = static_cast<uint64_t>(std::max(size.rows - 1, 1));
  if (doc.LineCount() > room) return false;
  uint64_t rows = 0;
  for (uint64_t n = 1; n <= doc.LineCount(); ++n) {
    const uint64_t width = quire::TextWidth(doc.Line(n).text);
    rows += width == 0 ? 1 : (width + static_cast<uint64_t>(size.columns) - 1) /
                                 static_cast<uint64_t>(size.columns);
    if (rows > room) return false;
  }
  return true;
}

// A message on standard error. Messages quote file names, source lines and
// what the terminal set-up found; VisibleText keeps their control bytes from
// driving the terminal that shows them.
void Complain(const std::string& name, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), quire::VisibleText(message).c_str());
}

// The place kept for a document: the document's own line on the pane's
// first row, as the lines above it (0 at the top).
uint64_t TopSourceLine(quire::viewer::Viewer& vw) {
  if (vw.document == nullptr || vw.view.TotalLines == 0) return vw.view.TopLine;
  return quire::reader::KeptSourceLine(vw, vw.view.CurrentLine) - 1;
}

// The format --from names, when it names one.
std::optional<quire::import::Format> GivenFormat(quire::reader::FormatChoice from) {
  using quire::import::Format;
  switch (from) {
    case quire::reader::FormatChoice::kMarkdown: return Format::kMarkdown;
    case quire::reader::FormatChoice::kManualPage: return Format::kManualPage;
    case quire::reader::FormatChoice::kText: return Format::kPlainText;
    case quire::reader::FormatChoice::kByContent: break;
  }
  return std::nullopt;
}

// Asks on the terminal whether to show a binary file: one key, Y or N (Esc,
// Enter and every other key say no). The terminal is left as it was.
bool AskToShowBinary() {
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  static constexpr char kQuestion[] = "binary file: show anyway? (Y/N) ";
  [[maybe_unused]] const ssize_t w = ::write(tty, kQuestion, sizeof kQuestion - 1);
  struct termios was {};
  const bool raw = ::tcgetattr(tty, &was) == 0;
  if (raw) {
    struct termios one = was;
    one.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    one.c_cc[VMIN] = 1;
    one.c_cc[VTIME] = 0;
    ::tcsetattr(tty, TCSANOW, &one);
  }
  char answer = 0;
  ssize_t n;
  do n = ::read(tty, &answer, 1);
  while (n < 0 && errno == EINTR);
  if (raw) ::tcsetattr(tty, TCSANOW, &was);
  const bool yes = n == 1 && (answer == 'y' || answer == 'Y');
  [[maybe_unused]] const ssize_t e = ::write(tty, yes ? "Y\r\n" : "N\r\n", 3);
  ::close(tty);
  return yes;
}

int Run(int argc, char** argv, const std::string& name) {
  using namespace quire;
  const reader::CommandLine command_line =
      reader::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                               reader::StandardInputCarriesDocument(),
                               std::getenv(reader::kDefaultOptionsVariable));
  if (const int code = reader::AnswerOptions(command_line, name); code >= 0) return code;

  // A document named on the command line, or piped in, is read before the
  // terminal starts: standard input then holds no keys. Into a pipe or a
  // file Markdown is laid out for COLUMNS (80 unless it says otherwise); a
  // document written to the terminal itself (-F, --section) for its width.
  const bool to_terminal = isatty(STDOUT_FILENO);
  const TerminalSize size = TerminalSizeOf(STDOUT_FILENO);
  const bool written_to_terminal =
      to_terminal && (command_line.quit_if_one_screen || command_line.section.has_value());
  const int columns = !to_terminal           ? output::PipeLayoutColumns(std::getenv("COLUMNS"))
                      : written_to_terminal ? size.columns
                                            : reader::kDocumentColumns;
  reader::OpenedDocument document;
  std::string error;
  if (command_line.open_document &&
      !reader::OpenDocument(command_line.document, &document, &error, columns,
                            GivenFormat(command_line.from),
                            to_terminal && !written_to_terminal)) {
    Complain(name, error);
    return 1;
  }
  // Binary data is shown only when the user says so (or gave a format).
  if (document.binary && command_line.from == reader::FormatChoice::kByContent && to_terminal &&
      !AskToShowBinary()) {
    return 0;
  }

  // The manuscript bound in is read only when no document takes its place.
  store::BoundBook book;
  std::span<const uint8_t> image;
  if (command_line.open_document) {
    image = document.image;
  } else {
    if (!store::OpenBoundBook("/proc/self/exe", &book, &error)) {
      Complain(name, error);
      return 1;
    }
    if (book.status == store::BoundImageStatus::kNone) {
      Complain(name, "no manuscript is bound into this reader (bind one with quire-bind bind)");
      return 1;
    }
    if (book.status == store::BoundImageStatus::kDamaged) {
      Complain(name, "the bound manuscript is damaged: " + book.error);
      return 1;
    }
    if (book.kind == store::ImageKind::kManuscript) image = book.manuscript;
  }
  const bool bound_document = book.document != nullptr;
  if (document.document == nullptr && !bound_document && image.size() != store::kImageSize) {
    std::fprintf(stderr, "%s: the bound manuscript is damaged: its image is %zu bytes, not %zu\n",
                 name.c_str(), image.size(), store::kImageSize);
    return 1;
  }

  // The document as the reader would read it, where there is one.
  store::DocumentStore* text_document =
      document.document != nullptr ? static_cast<store::DocumentStore*>(document.document.get())
                                   : book.document.get();

  // --section writes the one section, to a terminal with its styles.
  if (command_line.section.has_value()) {
    if (text_document == nullptr) {
      Complain(name, "--section reads a document, not a described manuscript");
      return 1;
    }
    store::LineRange lines;
    if (!output::FindSectionNamed(*text_document, *command_line.section, &lines)) {
      Complain(name, "no section is titled '" + *command_line.section + "'");
      return 1;
    }
    if (!output::WriteDocumentLines(*text_document, lines.first, lines.last, stdout,
                                    to_terminal)) {
      Complain(name, "cannot write the text: " + std::string(std::strerror(errno)));
      return 1;
    }
    return 0;
  }

  // Into a pipe or a file the manuscript goes as plain text, as a pager
  // does it; the scheme parameter has nothing to colour there.
  if (!to_terminal) {
    if (document.document != nullptr) {
      return output::WriteDocumentAsText(*document.document, stdout, name);
    }
    if (bound_document) return output::WriteDocumentAsText(*book.document, stdout, name);
    return output::WriteImageAsText(image, stdout, name);
  }

  // -F: a single document that fits one screen is written to the terminal
  // with its styles (its links as hyperlinks where the terminal takes them,
  // as the reader's screen would send them), and the reader ends at once, as
  // a pager for git does.
  if (command_line.quit_if_one_screen && text_document != nullptr &&
      command_line.documents.size() <= 1 && FitsOneScreen(*text_document, size)) {
    const bool hyperlinks =
        platform::terminal::TakesHyperlinks(platform::terminal::HyperlinkHintsOfEnvironment());
    if (!output::WriteDocumentLines(*text_document, 1, text_document->LineCount(), stdout, true,
                                    hyperlinks)) {
      Complain(name, "cannot write the text: " + std::string(std::strerror(errno)));
      return 1;
    }
    return 0;
  }

  // On the terminal, a reader of the printer channel that went away is a
  // failed write, reported as such; it never ends the program.
  std::signal(SIGPIPE, SIG_IGN);
  platform::TerminalBackend backend;
  // A document has a screen of the terminal's columns and rows.
  backend.UseDocumentScreen(document.document != nullptr || bound_document);
  if (!backend.Start(&error)) {
    Complain(name, error);
    return 1;
  }
  // A mapped document cut short by another program reads as zeros past its
  // new end: the mapping's fault handler goes before the back end's.
  import::GuardMappedFiles();
  // A resize before the first key may start the reader again with the
  // terminal's new rows (see TerminalBackend::AllowRestart).
  backend.AllowRestart(true);
  std::shared_ptr<store::DocumentStore> owned(std::move(document.document));
  // The documents named beside the first, which :n and :p move between.
  const reader::DocumentOrigin origin{
      command_line.document == "-" ? "" : command_line.document, document.manual_page,
      command_line.open_document ? 0 : -1};
  // A document read from a file reopens where it was left, unless a start
  // command says where; its place and marks are kept when the reader ends
  // on it (not on a document a link or :n led to).
  const store::DocumentStore* first_document = owned.get();
  std::optional<reader::DocumentIdentity> identity;
  std::optional<reader::Place> recalled;
  reader::PlaceStore places(reader::PlacesFilePathFromEnvironment());
  if (owned != nullptr && command_line.document != "-" &&
      reader::RememberingOn(!command_line.remember, std::getenv(reader::kNoRememberVariable))) {
    identity = reader::IdentifyDocument(command_line.document);
    if (identity) recalled = places.Recall(*identity);
  }
  // The text width Markdown is laid out for; a restart hands on the layout.
  int markdown_width = document.markdown != nullptr ? columns - import::kMarkdownMargin : 0;
  for (;;) {
    platform::Pc pc(backend);
    // The session owns the document for its run; a restart hands it on. A
    // bound document is opened afresh for each start.
    if (owned == nullptr && bound_document &&
        !(owned = store::DocumentImage::Open(book.image, &error))) {
      backend.Finish(pc);
      Complain(name, "the bound manuscript is damaged: " + error);
      return 1;
    }
    std::unique_ptr<reader::Session> session =
        owned != nullptr ? std::make_unique<reader::Session>(pc, std::move(owned))
                         : std::make_unique<reader::Session>(pc, image);
    session->viewer.args = command_line.scheme_args;
    session->viewer.chop_long_lines = command_line.chop_long_lines;
    session->viewer.line_numbers = command_line.line_numbers;
    if (session->viewer.document != nullptr && !bound_document) {
      session->viewer.source_lines = document.source_lines;
      session->markdown = document.markdown;
      session->import_whole = std::move(document.import_whole);
      if (document.styled_whole != nullptr)
        session->styled_wholes[session->document] = std::move(document.styled_whole);
      session->markdown_width = markdown_width;
      // Input still coming goes on into its document (a restart hands both on).
      session->input = std::move(document.input);
      session->growing = document.growing;
      session->first_block_coming = document.first_block_coming;
      session->binary_asked_later = document.binary_asked_later;
      session->path = command_line.document;
      session->follow_at_start = command_line.start.kind == reader::StartKind::kFollow;
    }
    session->viewer.opened_document =
        session->viewer.document != nullptr || (command_line.open_document && !document.book);
    if (session->document != nullptr) reader::StartPlaces(*session, command_line.documents, origin);
    session->start = command_line.start;
    session->first_document = first_document;
    if (recalled) {
      if (session->start.kind == reader::StartKind::kTop && recalled->line > 0)
        session->start = {reader::StartKind::kLine, recalled->line + 1, {}};
      session->marks = recalled->marks;
    }
    const int code = reader::RunProgram(*session);
    first_document = session->first_document;
    if (backend.TakeRestart()) {
      // The work beside the reader cannot be handed on: what has begun is
      // finished and taken in (the whole of a document shown in part).
      session->work.FinishAll();
      first_document = session->first_document;
      // The new start keeps the view where it was.
      recalled = reader::Place{TopSourceLine(session->viewer), session->marks};
      owned = std::move(session->document);
      document.input = std::move(session->input);
      // Its layout goes on as it stands, and so does a document still
      // shown in part.
      document.import_whole = std::move(session->import_whole);
      if (const auto it = session->styled_wholes.find(owned);
          it != session->styled_wholes.end())
        document.styled_whole = std::move(it->second);
      document.markdown = session->markdown;
      document.source_lines = session->viewer.source_lines;
      markdown_width = session->markdown_width;
      document.growing = session->growing;
      document.first_block_coming = session->first_block_coming;
      document.binary_asked_later = session->binary_asked_later;
      continue;
    }
    backend.Finish(pc);
    if (identity && session->viewer.document == first_document) {
      std::string keep_error;
      std::map<char, uint64_t> marks = session->marks;
      marks.erase('\'');
      if (!places.Remember(*identity, {TopSourceLine(session->viewer), marks}, &keep_error))
        Complain(name, keep_error);
    }
    if (!session->input_error.empty()) {
      Complain(name, session->input_error);
      return 1;
    }
    return code < 0 ? 1 : code;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A Markdown document is parsed into a tree of very many small blocks,
  // freed together once its lines are made. Kept in the allocator's fast
  // bins, they would all be merged at the next large request, which on a
  // document of a few megabytes holds the first screen up by tens of
  // milliseconds; without fast bins they are merged as they are freed.
  mallopt(M_MXFAST, 0);
  const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
  try {
    return Run(argc, argv, name);
  } catch (const std::bad_alloc&) {
    // The terminal is already back (the back end's destructor ran).
    Complain(name, "out of memory");
    return 1;
  }
}
