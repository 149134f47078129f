// The reader's command line: tells the options from the parameters, which
// keep every form the scheme parameter has always had.
#include "reader/command_line.h"

#include <cstdio>

#include "base/number_text.h"
#include "base/visible_text.h"
#include "reader/option_words.h"

namespace quire::reader {
namespace {

bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

bool IsOption(std::string_view word) {
  if (word.size() > 2 && word.starts_with("--")) return true;
  return word.size() >= 2 && word[0] == '-' && IsLetter(word[1]);
}

// Applies one option word; false (with `error` set) for an unknown one.
bool ApplyOption(std::string_view word, CommandLine* cl) {
  auto note = [cl](CommandAction a) {
    // Help wins over version whatever the order, as a question about the
    // options is the more basic one.
    if (cl->action != CommandAction::kHelp) cl->action = a;
  };
  if (word.starts_with("--")) {
    if (word == "--help") {
      note(CommandAction::kHelp);
    } else if (word == "--version") {
      note(CommandAction::kVersion);
    } else {
      cl->error = "unknown option '" + std::string(word) + "'";
      return false;
    }
    return true;
  }
  for (size_t i = 1; i < word.size(); ++i) {
    if (word[i] == 'h') {
      note(CommandAction::kHelp);
    } else if (word[i] == 'V') {
      note(CommandAction::kVersion);
    } else {
      cl->error = "unknown option '-" + std::string(1, word[i]) + "'";
      return false;
    }
  }
  return true;
}

bool ReadsAsNumber(const std::string& arg) {
  return ReadWholeNumber(std::string_view(arg).substr(0, 6), NumberDigits::kDecimalOrHex)
      .has_value();
}

// Sorts the parameters into the scheme parameter and the document.
void SortParameters(bool stdin_document, CommandLine* cl) {
  const std::vector<std::string>& p = cl->parameters;
  if (p.size() >= 3) {
    cl->scheme_args = p;
    return;
  }
  if (p.size() == 2) {
    cl->scheme_args = {p[0]};
    cl->document = p[1];
  } else if (p.size() == 1 && !p[0].empty() && !ReadsAsNumber(p[0])) {
    // An empty word names no file: like any other word that is not a
    // number, it is left to the scheme reading, which refuses it.
    cl->document = p[0];
  } else {
    cl->scheme_args = p;
    if (stdin_document) cl->document = "-";
  }
  cl->open_document = !cl->document.empty();
}

// Applies the default options; false (with the usage error set) when they
// cannot be taken.
bool ApplyDefaultOptions(const char* value, CommandLine* cl) {
  const std::string from = std::string(" in ") + kDefaultOptionsVariable;
  std::vector<std::string> words;
  std::string error;
  if (!SplitOptionWords(value, &words, &error)) {
    cl->error = error + from;
    return false;
  }
  for (const std::string& word : words) {
    if (!IsOption(word)) {
      cl->error = "'" + word + "' is not an option" + from;
      return false;
    }
    if (!ApplyOption(word, cl)) {
      cl->error += from;
      return false;
    }
  }
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, bool stdin_document,
                             const char* default_options) {
  CommandLine cl;
  if (default_options != nullptr && !ApplyDefaultOptions(default_options, &cl)) {
    cl.action = CommandAction::kUsageError;
    return cl;
  }
  bool options_ended = false;
  for (const std::string& word : args) {
    if (!options_ended && word == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && IsOption(word)) {
      if (!ApplyOption(word, &cl)) {
        cl.action = CommandAction::kUsageError;
        cl.parameters.clear();
        return cl;
      }
      continue;
    }
    cl.parameters.push_back(word);
  }
  SortParameters(stdin_document, &cl);
  return cl;
}

// Every text quotes the program's name, and a usage error the word it did
// not take: both are shown with their control bytes as visible escapes.
std::string UsageText(std::string_view program) {
  const std::string p = VisibleText(program);
  return "Usage: " + p + " [SCHEME] [FILE | -]\n"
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
         "  SCHEME         colour scheme 0..18 (decimal, or $ and hexadecimal)\n"
         "  FILE           the document to open instead of the bound manuscript\n"
         "  -h, --help     show this help and end\n"
         "  -V, --version  show the version and end\n"
         "  --             end of the options\n"
         "\n"
         "Keys: arrows, PgUp/PgDn, Home/End, j/k, b, < and > move; F or / finds,\n"
         "R or n repeats; M menu, I info, P print, T to file; h or ? lists the\n"
         "keys; Q quits.\n"
         "\n"
         "Environment: QUIRE (default options, before the command line's own),\n"
         "QUIRE_PRINTER (the printer: a device, a file or |command), NO_COLOR,\n"
         "TERM, ESCDELAY. The manual page is quire(1).\n";
}

std::string VersionText(std::string_view program) {
  std::string text = VisibleText(program);
  if (program != "quire") text += " (quire reader)";
  return text + " " + QUIRE_VERSION + "\n";
}

std::string UsageErrorText(std::string_view program, std::string_view error) {
  const std::string p = VisibleText(program);
  return p + ": " + VisibleText(error) + "\nTry '" + p + " --help' for more information.\n";
}

int AnswerOptions(const CommandLine& cl, std::string_view program) {
  switch (cl.action) {
    case CommandAction::kHelp:
      std::fputs(UsageText(program).c_str(), stdout);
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
  return -1;
}

}  // namespace quire::reader
