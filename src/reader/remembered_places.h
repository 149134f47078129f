// Remembered places: the line each document was left at, and its marks,
// kept between runs in one small state file of the user's, never beside the
// document.
//
// The state file is $XDG_STATE_HOME/quire/places (~/.local/state/quire/places
// when that variable is unset or not an absolute path), mode 0600 in a
// folder of mode 0700 that belongs to the user. It is text, one document a
// line, the most recent first, at most kRememberedDocuments of them:
//
//   # quire places 1
//   PATH<TAB>SIZE<TAB>HEAD<TAB>TAIL<TAB>LINE<TAB>MARKS
//
// PATH is the document's absolute canonical path, every byte below 0x20,
// DEL and the backslash written as \xNN; SIZE, LINE and the marks' lines are
// decimal 64-bit numbers; HEAD and TAIL are 16 hexadecimal digits; MARKS is
// "-" or letter=line pairs joined by commas ("a=12,Z=40"). A line that does
// not read so is dropped, and so is a second line for the same path.
//
// Which file a place belongs to: the path says where, and SIZE with two
// samples of the content says whether it is still the same document. HEAD
// is a hash of the first 4 KiB (or less in a shorter file), TAIL of the
// last 4 KiB before SIZE. The place is kept when the file has the same size
// and both samples (it was saved again unchanged, touched, copied back or
// replaced by an editor, any of which changes its time or its inode), and
// when it only grew (a log, a document being written: a larger file whose
// first SIZE bytes give the same two samples). Any other file at that path
// is a new document and starts at the top. The device and inode would tell
// a file saved by renaming a new one over it from the old one, and could
// match a new file that was given a freed inode; the modification time
// changes on every touch, checkout or copy: neither says what the reader
// needs to know, which is whether the lines are still where they were.
//
// Writes take an exclusive lock (places.lock in the same folder, waited for
// at most two seconds), read the file again, put the document first and
// write the whole file to a new temporary file in the folder, which is
// synced and renamed over the old one: two readers that end at once both
// keep their places, and a reader that could not get the lock still
// replaces the file whole, never leaving half of one. The folder is opened
// without following a symbolic link and must belong to the user and be
// writable by no one else, and every file in it is opened relative to it
// with O_NOFOLLOW: a link planted at the state file's name is replaced, never
// written through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::reader {

// Set to any value (empty too), this variable turns remembering off as
// --no-remember does: for a shared account, a kiosk, or a script.
inline constexpr const char kNoRememberVariable[] = "QUIRE_NO_REMEMBER";
inline constexpr size_t kRememberedDocuments = 500;

// Whether places are remembered: not with --no-remember, and not when
// QUIRE_NO_REMEMBER is set (`variable` is its value, nullptr when unset).
bool RememberingOn(bool no_remember_option, const char* variable);

// The state file's path from XDG_STATE_HOME and HOME (nullptr when unset);
// empty when neither gives an absolute folder.
std::string PlacesFilePath(const char* xdg_state_home, const char* home);
// The same from this process's environment.
std::string PlacesFilePathFromEnvironment();

struct Place {
  uint64_t line = 0;               // the top line of the view
  std::map<char, uint64_t> marks;  // a..z and A..Z
  bool operator==(const Place&) const = default;
};

// A document as the state file tells it from another.
struct DocumentIdentity {
  std::string path;   // absolute and canonical
  uint64_t size = 0;
  uint64_t head = 0;  // the hash of the first min(size, 4 KiB) bytes
  uint64_t tail = 0;  // the hash of the last min(size, 4 KiB) bytes
  bool operator==(const DocumentIdentity&) const = default;
};

// The identity of the document at `path`, taken when it is opened. None for
// standard input ("-") or anything that is not a regular file (a pipe, a
// device, a folder), which is never remembered, nor for a file that cannot
// be read.
std::optional<DocumentIdentity> IdentifyDocument(const std::string& path);

// One document's line of the state file.
struct PlaceRecord {
  DocumentIdentity document;
  Place place;
  bool operator==(const PlaceRecord&) const = default;
};

// The state file's text from the records, and the records from a text
// (the lines that do not read dropped, the first of a path kept, at most
// kRememberedDocuments).
std::string FormatPlaces(const std::vector<PlaceRecord>& records);
std::vector<PlaceRecord> ParsePlaces(std::string_view text);

class PlaceStore {
 public:
  // `state_file` as PlacesFilePath gives it; one that is not absolute is
  // never read or written.
  explicit PlaceStore(std::string state_file) : file_(std::move(state_file)) {}

  // Where the document was left, when the state file knows it and it is the
  // same document or the same grown (the grown one is read again, 8 KiB at
  // most, to compare). Nothing is created.
  std::optional<Place> Recall(const DocumentIdentity& document) const;

  // Keeps `place` for the document, first among the most recent; a place at
  // the top with no marks forgets the document instead. Creates the folder
  // (and those above it, mode 0700) and the file when missing. False with
  // *error ("cannot keep the place in PATH: REASON") when it cannot be
  // written; the old file then stays as it was.
  bool Remember(const DocumentIdentity& document, const Place& place, std::string* error);

  // Everything the state file holds, the most recent first (for tests and
  // the info window).
  std::vector<PlaceRecord> Records() const;

 private:
  std::string file_;
};

}  // namespace quire::reader

namespace quire::viewer {
struct Viewer;
}

namespace quire::reader {

// A place kept between runs (the view's top, a mark) is the document's own
// line, which another layout (another width, the whole after a first part)
// finds again. Markdown lays a blank before a block on the block's own
// source line: a top on that blank is kept as the blank source line above
// the block, and a source line is found again on its first line with text,
// so that a view is reopened on the row it was left at, neither on the blank
// above the block's text nor on the text below the blank.
uint64_t KeptSourceLine(const viewer::Viewer& vw, uint64_t n);
// The document line that shows source line `s` as KeptSourceLine kept it.
uint64_t LineOfKeptSource(const viewer::Viewer& vw, uint64_t s);

}  // namespace quire::reader
