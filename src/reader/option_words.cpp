// Splitting a variable's value into words, with simple quoting and no shell.
#include "reader/option_words.h"

namespace quire::reader {
namespace {

// The blanks are tested by hand, so the split does not depend on the locale as isspace would.
bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

}  // namespace

// The words gather in a local list and move to *words at the end, so the error returns leave
// *words empty.
bool SplitOptionWords(std::string_view text, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::vector<std::string> out;
  std::string word;
  bool in_word = false;  // a word has begun (it may still be empty: '')
  size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (IsBlank(ch)) {
      // Testing in_word rather than the word's length keeps '' as an empty word, while a run of
      // blanks adds none.
      if (in_word) out.push_back(std::move(word));
      word.clear();
      in_word = false;
      ++i;
      continue;
    }
    in_word = true;
    if (ch == '\'') {
      const size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) {
        *error = "a single quote is not closed";
        return false;
      }
      // Quoted text joins the word already begun: a'b c'd pushes a, appends "b c", then pushes d,
      // giving "ab cd".
      word.append(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (ch == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) {
          *error = "a double quote is not closed";
          return false;
        }
        const char c = text[i];
        if (c == '"') {
          ++i;
          break;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
          word.push_back(text[i + 1]);
          i += 2;
          continue;
        }
        word.push_back(c);
        ++i;
      }
    } else if (ch == '\\') {
      if (i + 1 >= text.size()) {
        *error = "a backslash ends the text";
        return false;
      }
      word.push_back(text[i + 1]);
      i += 2;
    } else {
      word.push_back(ch);
      ++i;
    }
  }
  if (in_word) out.push_back(std::move(word));
  *words = std::move(out);
  return true;
}

}  // namespace quire::reader
