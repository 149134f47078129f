// The reader's command line: the options, the start command, the end of the
// options, and the parameters that are left for the scheme and the
// documents, read into one record the rest of the reader acts on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::reader {

enum class CommandAction {
  kRun,         // read the manuscript
  kHelp,        // print the usage on standard output, exit 0
  kVersion,     // print the name and version on standard output, exit 0
  kUsageError,  // print `error` and a hint on standard error, exit 2
};

inline constexpr int kUsageErrorExit = 2;

// Where the document opens: the start command ("+N", "+G", "+/PATTERN",
// "+F"); at the top without one.
enum class StartKind {
  kTop,
  kLine,     // at `line`, the document's own line counted from 1
  kEnd,      // at the end
  kPattern,  // at the first line that matches `pattern`
  kFollow,   // at the end, following it while the input grows
};

struct StartPlace {
  StartKind kind = StartKind::kTop;
  uint64_t line = 0;    // kLine only
  std::string pattern;  // kPattern only, never empty
  bool operator==(const StartPlace&) const = default;
};

// How the documents are read: found from their name and content, or the
// format given with --from (which for text also skips the binary question).
enum class FormatChoice { kByContent, kMarkdown, kManualPage, kText };

// What counts as an option: a word that starts with "--" and has more after
// it ("--help", "--from=man", "--anything"), or "-" followed by a letter
// ("-h", "-NS", "-x"). "--from" and "--section" take a value, as the next
// word or after "=". "--" alone ends the options. A word that starts with
// "+" is the start command, except where it is a scheme number (below).
// Everything else is a parameter, kept in order as given: "+7", "$0F",
// " 3", "-1" and "-$0F" (a sign or a digit after the dash) are scheme
// forms, and "-" alone stands for the standard input as a document.
//
// The parameters then sort into the scheme parameter and the documents: a
// parameter that reads as a scheme number (its first six characters a
// whole number), or an empty one, is a scheme word; any other names a
// document. The scheme reading takes the scheme words as its parameters, so
// a single one selects the scheme or gives its message, and two or more
// leave the default scheme standing, as ever. "+" and decimal digits is a
// scheme word as well unless a document is named; with one it is the start
// line. With no document named, a standard input that carries a document
// (stdin_document) is the document. "-" may be named once; "+7 FILE" starts
// FILE at line 7, "+7" alone selects scheme 7.
//
// Default options (the value of QUIRE, split by SplitOptionWords) come
// before the command line's own words, so that the command line has the
// last word: an option that holds a value (--from, --section) takes the
// command line's, and of two start commands the later one counts. The
// defaults may hold options only: a parameter, a start command or "--"
// there is a usage error, as it would change what the command line's own
// parameters mean; so is a value that does not split, an unknown option or
// a bad value, each message naming QUIRE.
struct CommandLine {
  CommandAction action = CommandAction::kRun;
  std::vector<std::string> parameters;   // the words that are neither options nor the start command
  std::vector<std::string> scheme_args;  // what the scheme parameter reads
  std::vector<std::string> documents;    // the documents in order, "-" for standard input
  bool open_document = false;            // documents is not empty
  std::string document;                  // the first of the documents
  StartPlace start;                      // +N, +G, +/PATTERN, +F
  bool line_numbers = false;             // -N: line numbers in a column of their own
  bool chop_long_lines = false;          // -S: long lines chopped, not wrapped
  bool quit_if_one_screen = false;       // -F: write it out and end when it fits one screen
  bool remember = true;                  // --no-remember: no remembered positions
  std::optional<std::string> section;    // --section TITLE: write that section out, never empty
  FormatChoice from = FormatChoice::kByContent;  // --from FORMAT
  std::string error;                     // for kUsageError: what was wrong
};

// `default_options` is the value of QUIRE, or null when it is not set.
// -R (colours kept) is taken and needs no field: colours always are.
CommandLine ParseCommandLine(const std::vector<std::string>& args, bool stdin_document = false,
                             const char* default_options = nullptr);

// The texts the program prints; `program` is the name it was started by
// (a bound book has its own).
std::string UsageText(std::string_view program);
std::string VersionText(std::string_view program);
std::string UsageErrorText(std::string_view program, std::string_view error);

// Prints what the options ask for (help or version on standard output, a
// usage error on standard error) and returns the exit code, or -1 when the
// command line asks for the reader to run.
int AnswerOptions(const CommandLine& cl, std::string_view program);

}  // namespace quire::reader
