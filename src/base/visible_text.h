// Text quoted from an input (a file name, a source line, a word of the
// command line), made safe to show on a terminal: control bytes become
// visible escapes, so that an input cannot drive the terminal that shows a
// message about it.
#pragma once

#include <string>
#include <string_view>

namespace quire {

// The text with every C0 control byte, DEL, C1 control (U+0080..U+009F) and
// byte that is not part of well-formed UTF-8 written as \xNN (a C1 control
// as its UTF-8 bytes, each escaped); a backslash stays a backslash.
// Well-formed UTF-8 otherwise passes unchanged.
std::string VisibleText(std::string_view text);

}  // namespace quire
