// Default options from the environment (QUIRE, as a pager reads its own
// variable): the value split into words with the quoting a user writes in a
// shell, but with no shell behind it: nothing is expanded, run or globbed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quire::reader {

// The name of the variable that holds the default options.
inline constexpr const char kDefaultOptionsVariable[] = "QUIRE";

// Splits `text` into words. Blanks (space, tab, newline, carriage return,
// vertical tab, form feed) separate words outside quotes; a word may be made
// of quoted and unquoted parts ("a'b c'd" is one word, "ab cd").
//   'single quotes'  keep everything up to the next single quote as it is;
//   "double quotes"  keep everything up to the next unescaped double quote,
//                    a backslash escaping only " and \ there (any other
//                    backslash stays);
//   \x               outside quotes, takes x as it is (a blank, a quote, a
//                    backslash).
// '' and "" make an empty word. $, `, ~, * and ; are ordinary characters.
// False with *error set, and *words left empty, when a quote is not closed
// or a backslash ends the text: a half-typed value is refused rather than
// guessed at.
bool SplitOptionWords(std::string_view text, std::vector<std::string>* words, std::string* error);

}  // namespace quire::reader
