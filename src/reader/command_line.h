// The reader's command line: the options (help, version), the end of the
// options, and the parameters that are left for the scheme and the document.
#pragma once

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

// What counts as an option: a word that starts with "--" and has more after
// it ("--help", "--version", "--anything"), or "-" followed by a letter
// ("-h", "-V", "-hV", "-x"). "--" alone ends the options. Everything else is
// a parameter, kept in order as given: "+7", "$0F", " 3", "-1" and "-$0F"
// (a sign or a digit after the dash) are scheme forms, and "-" alone stands
// for the standard input as the document.
//
// The parameters then sort into the scheme parameter and the document: a
// single one that reads as a number, or an empty one, is the scheme
// parameter (its messages unchanged); "-", or any other word, names the
// document; of two, the first
// is the scheme and the second the document. A standard input that carries
// a document (stdin_document) is opened when no file is named. Three or more
// parameters open nothing and leave them all to the scheme reading.
//
// Default options (the value of QUIRE, split by SplitOptionWords) come
// before the command line's own words, so that the command line has the
// last word. They may hold options only: a parameter or "--" there is a
// usage error, as it would change what the command line's own parameters
// mean; so is a value that does not split or an unknown option, each
// message naming QUIRE.
struct CommandLine {
  CommandAction action = CommandAction::kRun;
  std::vector<std::string> parameters;   // the words that are not options
  std::vector<std::string> scheme_args;  // what the scheme parameter reads
  bool open_document = false;            // a document is to be opened
  std::string document;                  // its path, "-" for standard input
  std::string error;                     // for kUsageError: what was wrong
};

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
