// The reader's command line: tells the options and the start command from
// the parameters, which keep every form the scheme parameter has always had,
// and reads them all into one record.
#include "reader/command_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/number_text.h"
#include "base/visible_text.h"
#include "reader/option_words.h"

namespace quire::reader {
namespace {

// Letters and digits are compared as plain byte ranges, so the answer does not hang on the locale,
// and a byte of 0x80 or above is neither.
bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool IsOption(std::string_view word) {
  if (word.size() > 2 && word.starts_with("--")) return true;
  // A bare "--" fails both tests, since its second character is no letter, and so reaches the
  // end-of-options test in Read. "-" is too short, and "-1" and "-$0F" have no letter after the
  // dash, so these stay parameters.
  return word.size() >= 2 && word[0] == '-' && IsLetter(word[1]);
}

bool ReadsAsNumber(std::string_view word) {
  // Only the first six characters decide, so 123456.txt is judged by "123456" alone. An empty word
  // is allowed here, as substr from 0 then gives an empty view.
  return ReadWholeNumber(word.substr(0, 6), NumberDigits::kDecimalOrHex).has_value();
}

// "+" and decimal digits: the start line where a document is named, the
// scheme parameter where none is.
bool IsPlusDigits(std::string_view word) {
  // A lone "+" is refused here, as the loop below would let it through without having seen a
  // digit.
  if (word.size() < 2 || word[0] != '+') return false;
  for (const char ch : word.substr(1)) {
    if (!IsDigit(ch)) return false;
  }
  return true;
}

// Adds the quotes only; control bytes in the word stay raw until UsageErrorText makes them
// visible.
std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

// The options that only switch something on, by letter and long name.
struct Switch {
  char letter;
  std::string_view name;
  // A pointer to member, so one table serves both spellings of a switch. Test it for null before
  // use.
  bool CommandLine::*field;  // null: taken, nothing to record (-R)
};
// Each row needs a real letter and a non-empty name, because FindSwitch is called with '\0' or an
// empty name for the half that must match nothing.
constexpr Switch kSwitches[] = {
    {'N', "--LINE-NUMBERS", &CommandLine::line_numbers},
    {'S', "--chop-long-lines", &CommandLine::chop_long_lines},
    {'F', "--quit-if-one-screen", &CommandLine::quit_if_one_screen},
    {'R', "--RAW-CONTROL-CHARS", nullptr},
};

// Quoted by both --from messages; From compares against the same three words, so a new format has
// to be added in both places.
constexpr std::string_view kFormats = "markdown, man or text";

void NoteAction(CommandAction a, CommandLine* cl) {
  // Help wins over version whatever the order, as a question about the
  // options is the more basic one.
  if (cl->action != CommandAction::kHelp) cl->action = a;
}

// A word that is no option, as the command line gave it.
struct Parameter {
  std::string word;
  bool after_end;  // after "--": never an option or a start command
};

const Switch* FindSwitch(char letter, std::string_view name) {
  for (const Switch& s : kSwitches) {
    // Either half is enough for a match: Short looks up by letter with an empty name, Long by name
    // with '\0'.
    if (s.letter == letter || s.name == name) return &s;
  }
  return nullptr;
}

// Reads the words of one source (the default options or the command line)
// in order: applies the options and hands back the other words. False with
// the record's `error` set (the source not yet named) for a word it cannot
// take.
class WordReader {
 public:
  WordReader(const std::vector<std::string>& words, CommandLine* cl) : words_(words), cl_(cl) {}

  // With options_only set, nothing is ever added to parameters: the first word that is not an
  // option, or an option's value, ends the reading with an error.
  bool Read(bool options_only, std::vector<Parameter>* parameters) {
    bool ended = false;
    // The index is a member because Long moves it on when an option takes the next word as its
    // value; that word is then not looked at here again.
    for (i_ = 0; i_ < words_.size(); ++i_) {
      const std::string& word = words_[i_];
      if (!ended && IsOption(word)) {
        if (!(word.starts_with("--") ? Long(word) : Short(word))) return false;
        continue;
      }
      // Stands before the "--" test, so that "--" is refused among the default options too.
      if (options_only) return Fail(Quoted(word) + " is not an option");
      // Only the first "--" is swallowed; a second one is passed on as a parameter.
      if (!ended && word == "--") {
        ended = true;
        continue;
      }
      parameters->push_back({word, ended});
    }
    return true;
  }

 private:
  // Returns false so that a caller can set the message and give up in one statement.
  bool Fail(std::string message) {
    cl_->error = std::move(message);
    return false;
  }

  bool Short(std::string_view word) {
    // Each letter is a switch of its own, so "-NS" sets two fields, and "-N5" fails with '-5' as
    // the unknown option. Neither h nor V ends the loop, so the letters after them are checked as
    // well.
    for (const char letter : word.substr(1)) {
      if (letter == 'h') {
        NoteAction(CommandAction::kHelp, cl_);
        continue;
      }
      if (letter == 'V') {
        NoteAction(CommandAction::kVersion, cl_);
        continue;
      }
      const Switch* s = FindSwitch(letter, {});
      if (s == nullptr) return Fail("unknown option " + Quoted(std::string("-") + letter));
      if (s->field != nullptr) cl_->*(s->field) = true;
    }
    return true;
  }

  bool Long(std::string_view word) {
    const size_t eq = word.find('=');
    // Without "=", eq is npos and the name is the whole word. Only the first "=" splits:
    // "--section=a=b" gives the title "a=b".
    const std::string_view name = word.substr(0, eq);
    std::optional<std::string> value;
    // An absent value and an empty one are kept apart: "--from" goes on to take the next word,
    // while "--from=" hands From an empty format, which it refuses.
    if (eq != std::string_view::npos) value = std::string(word.substr(eq + 1));

    if (name == "--from" || name == "--section") {
      if (!value) {
        if (i_ + 1 >= words_.size()) {
          return Fail("option " + Quoted(name) +
                      (name == "--from" ? " needs a format (" + std::string(kFormats) + ")"
                                        : std::string(" needs a section title")));
        }
        // The next word is taken whatever it looks like: "--section -N" asks for the section "-N"
        // and switches nothing on.
        value = words_[++i_];
      }
      return name == "--from" ? From(*value) : Section(*value);
    }

    const Switch* s = FindSwitch('\0', name);
    const bool known = s != nullptr || name == "--help" || name == "--version" ||
                       name == "--no-remember";
    // Tested before the value, so "--bogus=1" is reported as unknown, with its value, and not as
    // an option that takes none.
    if (!known) return Fail("unknown option " + Quoted(word));
    if (value) return Fail("option " + Quoted(name) + " takes no value");
    if (name == "--help") {
      NoteAction(CommandAction::kHelp, cl_);
    } else if (name == "--version") {
      NoteAction(CommandAction::kVersion, cl_);
    } else if (name == "--no-remember") {
      cl_->remember = false;
    } else if (s->field != nullptr) {
      // s cannot be null here: the word is known, and the three names without a table row were
      // dealt with above. A row with a null field passes by without recording anything.
      cl_->*(s->field) = true;
    }
    return true;
  }

  bool From(std::string_view format) {
    // The match is exact, case included. A later --from overwrites an earlier one, which lets the
    // command line override the default options.
    if (format == "markdown") {
      cl_->from = FormatChoice::kMarkdown;
    } else if (format == "man") {
      cl_->from = FormatChoice::kManualPage;
    } else if (format == "text") {
      cl_->from = FormatChoice::kText;
    } else {
      return Fail("unknown format " + Quoted(format) + " for --from (" + std::string(kFormats) +
                  ")");
    }
    return true;
  }

  bool Section(const std::string& title) {
    // Catches "--section=" as well as an empty next word, and so keeps the record's rule that a
    // section, when present, is not empty.
    if (title.empty()) return Fail("option '--section' needs a section title");
    cl_->section = title;
    return true;
  }

  const std::vector<std::string>& words_;
  CommandLine* cl_;
  size_t i_ = 0;
};

// Reads a start command that is no scheme number: +G, +F, +/PATTERN, or
// +N (which may look like one).
bool ReadStartCommand(std::string_view word, StartPlace* place, std::string* error) {
  // The word must start with "+", which RoleOf has made sure of; substr(1) would throw on an empty
  // word. Each success replaces the whole place, so of "+7 +G" the end counts and no line number
  // is left over. On failure the place stays as it was.
  const std::string_view command = word.substr(1);
  if (command == "G") {
    *place = {StartKind::kEnd, 0, ""};
  } else if (command == "F") {
    *place = {StartKind::kFollow, 0, ""};
  } else if (command.starts_with('/')) {
    if (command.size() == 1) {
      *error = "start command '+/' needs a pattern to search for";
      return false;
    }
    *place = {StartKind::kPattern, 0, std::string(command.substr(1))};
  } else if (!command.empty() && IsDigit(command[0])) {
    uint64_t line = 0;
    for (const char ch : command) {
      // Reached by words such as "+12x", which start like a line number and go on otherwise.
      if (!IsDigit(ch)) {
        *error = Quoted(word) + " is not a line number";
        return false;
      }
      const auto d = static_cast<uint64_t>(ch - '0');
      // Tests before multiplying, so the sum cannot wrap. With line at 1844674407370955161, a next
      // digit of 5 gives exactly UINT64_MAX and passes; for 6 the limit drops to
      // 1844674407370955160 and the word is refused.
      if (line > (UINT64_MAX - d) / 10) {
        *error = "line number " + Quoted(word) + " is too large";
        return false;
      }
      line = line * 10 + d;
    }
    // Also catches "+000", whose digits are all valid but add up to nothing.
    if (line == 0) {
      *error = "line number " + Quoted(word) + ": lines are counted from 1";
      return false;
    }
    *place = {StartKind::kLine, line, ""};
  } else {
    *error = "unknown start command " + Quoted(word) + " (+N, +G, +/PATTERN or +F)";
    return false;
  }
  return true;
}

// What a parameter of the command line is.
enum class Role { kScheme, kDocument, kStart, kLineOrScheme };

Role RoleOf(const Parameter& p) {
  if (!p.after_end && p.word.starts_with('+')) {
    // Asked before ReadsAsNumber, because "+7" reads as a number too and would otherwise never be
    // a start line.
    if (IsPlusDigits(p.word)) return Role::kLineOrScheme;
    // "+12345x" is a scheme word, since its first six characters are a number, while "+G" and
    // "+/word" are start commands. After "--" this branch is skipped, so "+G" there names a
    // document.
    return ReadsAsNumber(p.word) ? Role::kScheme : Role::kStart;
  }
  // An empty word names no file: like a number, it is left to the scheme
  // reading, which refuses it with its message.
  return p.word.empty() || ReadsAsNumber(p.word) ? Role::kScheme : Role::kDocument;
}

// Sorts the command line's parameters into the start command, the scheme
// words and the documents.
bool SortParameters(const std::vector<Parameter>& parameters, bool stdin_document,
                    CommandLine* cl) {
  bool named = false;
  // A full pass before the sorting, so that "+7 FILE" and "FILE +7" mean the same. A document on
  // standard input does not count as named: with it alone, "+7" is still the scheme.
  for (const Parameter& p : parameters) named = named || RoleOf(p) == Role::kDocument;
  for (const Parameter& p : parameters) {
    Role role = RoleOf(p);
    // Settles the open role before the switch, so the kLineOrScheme case below has nothing to do
    // and only completes the list of roles.
    if (role == Role::kLineOrScheme) role = named ? Role::kStart : Role::kScheme;
    switch (role) {
      case Role::kStart:
        // The start command goes into neither parameters nor scheme_args. A later one overwrites
        // an earlier one.
        if (!ReadStartCommand(p.word, &cl->start, &cl->error)) return false;
        break;
      case Role::kScheme:
        cl->parameters.push_back(p.word);
        cl->scheme_args.push_back(p.word);
        break;
      case Role::kDocument:
        // Only "-" is held to one mention; a file may be named several times. "-" means standard
        // input after "--" as well, because after_end is not looked at here.
        if (p.word == "-" && std::find(cl->documents.begin(), cl->documents.end(), "-") !=
                                 cl->documents.end()) {
          cl->error = "standard input ('-') can be read only once";
          return false;
        }
        cl->parameters.push_back(p.word);
        cl->documents.push_back(p.word);
        break;
      case Role::kLineOrScheme:
        break;
    }
  }
  // Added to documents only, since parameters holds just the words that were given.
  if (cl->documents.empty() && stdin_document) cl->documents.push_back("-");
  cl->open_document = !cl->documents.empty();
  // front() needs a non-empty list, which open_document has just established.
  if (cl->open_document) cl->document = cl->documents.front();
  return true;
}

CommandLine UsageError(std::string error) {
  // Starts from a fresh record, so options applied before the bad word are dropped: "--help
  // --bogus" gives a usage error and no help.
  CommandLine cl;
  cl.action = CommandAction::kUsageError;
  cl.error = std::move(error);
  return cl;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, bool stdin_document,
                             const char* default_options) {
  CommandLine cl;
  std::vector<Parameter> parameters;
  if (default_options != nullptr) {
    const std::string from = std::string(" in ") + kDefaultOptionsVariable;
    std::vector<std::string> words;
    // Both failures on this path add the variable's name, so the user can tell a fault in the
    // default options from one on the command line.
    if (!SplitOptionWords(default_options, &words, &cl.error)) return UsageError(cl.error + from);
    // Fills the same record the command line is read into next. Values are then overwritten, but a
    // switch set here stays on, as no option turns one off again.
    if (!WordReader(words, &cl).Read(true, &parameters)) return UsageError(cl.error + from);
  }
  // The words are sorted only after all of them have been read, as a document may come after the
  // "+N" it gives a meaning to.
  if (!WordReader(args, &cl).Read(false, &parameters) ||
      !SortParameters(parameters, stdin_document, &cl)) {
    return UsageError(cl.error);
  }
  return cl;
}

// Every text quotes the program's name, and a usage error the word it did
// not take: both are shown with their control bytes as visible escapes.
std::string UsageText(std::string_view program) {
  const std::string p = VisibleText(program);
  return "Usage: " + p + " [SCHEME] [FILE | -]\n"
         "       " + p + " [OPTION]... [+N | +G | +/PATTERN | +F] [SCHEME] [FILE]...\n"
         "       " + p + " -h | --help\n"
         "       " + p + " -V | --version\n"
         "\n"
         "Reads the manuscript bound into " + p + " full screen in the terminal, or\n"
         "the document FILE (Markdown, a formatted manual page, plain text, a\n"
         "source or an image); - or a piped standard input reads the document\n"
         "from standard input, the keys then coming from the terminal.\n"
         "When standard output is not a terminal, writes the text as plain\n"
         "text to it instead and ends.\n"
         "\n"
         "  SCHEME                    colour scheme 0..18 (decimal, or $ and hex)\n"
         "  FILE                      a document to open instead of the bound\n"
         "                            manuscript; several are read in turn; - is\n"
         "                            standard input, once\n"
         "  +N                        start at line N (alone, +N is a SCHEME)\n"
         "  +G                        start at the end\n"
         "  +/PATTERN                 start at the first line that matches\n"
         "  +F                        follow the end of a growing input\n"
         "  -N, --LINE-NUMBERS        line numbers in a column of their own\n"
         "  -S, --chop-long-lines     chop long lines rather than wrap them\n"
         "  -F, --quit-if-one-screen  write the document to the terminal and end\n"
         "                            when it fits on one screen\n"
         "  -R, --RAW-CONTROL-CHARS   keep the colours (they always are)\n"
         "  --from FORMAT             read FILE as markdown, man or text,\n"
         "                            whatever its content says\n"
         "  --section TITLE           write the section TITLE (with its subsections)\n"
         "                            to standard output\n"
         "  --no-remember             neither reopen where a document was left\n"
         "                            nor note where it is left\n"
         "  -h, --help                show this help and end\n"
         "  -V, --version             show the version and end\n"
         "  --                        end of the options\n"
         "\n"
         "Keys: arrows, PgUp/PgDn, Home/End, j/k, b, < and > move; F or / finds,\n"
         "R or n repeats; M menu, I info, P print, T to file; in documents Tab\n"
         "selects a link, Enter follows it, Backspace comes back, :n and :p move\n"
         "between the files named; h or ? lists the keys; Q quits.\n"
         "\n"
         "Environment: QUIRE (default options, before the command line's own),\n"
         "QUIRE_PRINTER (the printer: a device, a file or |command), NO_COLOR,\n"
         "TERM, ESCDELAY. The manual page is quire(1).\n";
}

std::string VersionText(std::string_view program) {
  std::string text = VisibleText(program);
  // Compares the name as passed in, not its visible form, so any other name, such as a bound
  // book's, gets the reader's name beside it.
  if (program != "quire") text += " (quire reader)";
  return text + " " + QUIRE_VERSION + "\n";
}

std::string UsageErrorText(std::string_view program, std::string_view error) {
  const std::string p = VisibleText(program);
  // The error is escaped before the line breaks are added, so a newline inside a quoted word
  // cannot split the message.
  return p + ": " + VisibleText(error) + "\nTry '" + p + " --help' for more information.\n";
}

int AnswerOptions(const CommandLine& cl, std::string_view program) {
  switch (cl.action) {
    case CommandAction::kHelp:
      std::fputs(UsageText(program).c_str(), stdout);
      // Output may sit in the buffer until the flush, so a full disk or a closed pipe may show
      // only here; the exit code is then 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandAction::kVersion:
      std::fputs(VersionText(program).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandAction::kUsageError:
      std::fputs(UsageErrorText(program, cl.error).c_str(), stderr);
      return kUsageErrorExit;
    case CommandAction::kRun:
      break;
  }
  // -1 cannot be mistaken for an exit code, as the cases above return 0, 1 or kUsageErrorExit.
  return -1;
}

}  // namespace quire::reader
