// Manual page references in a document's text ("ls(1)", "openssl(1ssl)",
// "Algorithm::Diff(3pm)") and the page one names, formatted by man for the
// pane's width, with its formatting kept.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::reader {

// One reference: the bytes [begin, end) of the line hold "name(section)".
struct ManualReference {
  size_t begin = 0;
  size_t end = 0;
  std::string name;
  std::string section;
  bool operator==(const ManualReference&) const = default;
};

// A name: letters, digits and . _ + : - (so "git-log", "systemd.unit",
// "g++", "Date::Parse"), at most 200 bytes, starting with a letter, a digit
// or _ and holding at least one letter. It never starts with "-", so that it
// cannot be read as an option, and never holds "/", which man would take as
// the path of a file to format; quotes, blanks, $, ; and the like are not in
// it, though no shell ever sees it.
bool IsManualName(std::string_view name);
// A section: a digit 1..9, then at most 10 letters and digits starting with
// a letter ("1", "3p", "3pm", "1ssl", "3X", "3ncurses").
bool IsManualSection(std::string_view section);

// The references in one line of text, in order. A reference is a name as
// above directly followed by "(section)"; the name is the longest run of
// name bytes before the "(", less any leading ". + : -". So "sh(1), ksh(1)"
// gives two, "(see ls(1))" one, and "Interface (POSIX)", "Manual[1]",
// "info '(coreutils) ls'", "f(x)", "10(2)" and "a(12)" none.
std::vector<ManualReference> FindManualReferences(std::string_view line);

struct ManualPageRequest {
  std::string name;
  std::string section;
  int width = 80;           // MANWIDTH: the pane's width, kept within 20..500
  int timeout_ms = 10000;   // the longest man may take
  size_t max_bytes = size_t{64} << 20;  // the largest page taken
  // Asked about every 50 ms while man runs; false ends the wait (Esc).
  std::function<bool()> keep_waiting;
};

enum class ManualPageStatus {
  kShown,    // `text` holds the page
  kNoEntry,  // man found no such page (its exit status 16)
  kRefused,  // the name or the section is not one (man not run)
  kFailed,   // man could not be run, failed, took too long or was cancelled
};

struct ManualPage {
  ManualPageStatus status = ManualPageStatus::kFailed;
  std::string text;     // the formatted page, with man's overstrikes
  std::string errors;   // what man wrote on standard error
  std::string message;  // for every status but kShown: what to tell the user
  int exit_status = -1; // man's exit status, -1 when it did not exit
};

// Runs `man -P cat -- SECTION NAME` from PATH, never through a shell: one
// argument each, the section before the name, both after "--". The child
// gets MANWIDTH and MAN_KEEP_FORMATTING=1 in its environment, standard input
// from /dev/null, its standard output and standard error in pipes that are
// read in full while it runs, no other file of this process, the default
// signal dispositions, and a process group of its own, which is killed when
// the page takes too long, grows too large or the wait is cancelled.
// The messages: man's own first line on standard error when it gave one
// ("No manual entry for ls in section 9"), otherwise "No manual entry for
// NAME(SECTION)", "cannot run man: REASON", "man took longer than N
// seconds", "man was cancelled", "the manual page is larger than N MiB",
// "man ended with status N" or "man was ended by signal N". Control bytes
// of what man wrote are shown as visible escapes.
ManualPage RunManualPage(const ManualPageRequest& request);

}  // namespace quire::reader
