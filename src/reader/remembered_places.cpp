// The state file of remembered places: reading it tolerantly, writing it
// whole through a temporary file, inside a folder checked to be the user's.
#include "reader/remembered_places.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "store/document.h"
#include "viewer/display_rows.h"
#include "viewer/viewer.h"

namespace quire::reader {
namespace {

// ParsePlaces skips this line as it does others that begin with #. A record cannot be mistaken for
// one, since its path must begin with a slash.
constexpr const char kHeader[] = "# quire places 1";
constexpr const char kFileName[] = "places";
constexpr const char kLockName[] = "places.lock";
constexpr uint64_t kSample = 4096;                   // bytes hashed at each end
constexpr size_t kMaxStateBytes = size_t{16} << 20;  // more of a state file is not read
// Measured on the unescaped path, so escapes, which take four characters for one byte, do not
// count against it.
constexpr size_t kMaxPathBytes = 4096;
constexpr int kLockWaitMs = 2000;

// An open file descriptor, closed at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor number twice, perhaps after another open had reused it.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// FNV-1a, 64 bits, over `length` bytes of the file from `from`; nullopt
// when they cannot all be read.
std::optional<uint64_t> HashRange(int fd, uint64_t from, uint64_t length) {
  uint64_t hash = 0xcbf29ce484222325ull;
  unsigned char buffer[kSample];
  while (length > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, sizeof buffer));
    // pread leaves the descriptor's offset alone and may return fewer bytes than asked, so the
    // loop goes on from where it stopped. A file cut short meanwhile gives 0 and ends in nullopt.
    const ssize_t n = pread(fd, buffer, want, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    for (ssize_t i = 0; i < n; ++i) {
      hash ^= buffer[i];
      hash *= 0x100000001b3ull;
    }
    from += static_cast<uint64_t>(n);
    length -= static_cast<uint64_t>(n);
  }
  return hash;
}

// The two samples of a file's first `size` bytes.
bool Samples(int fd, uint64_t size, uint64_t* head, uint64_t* tail) {
  // For 10000 bytes the head covers 0 to 4095 and the tail 5904 to 9999. Up to 4096 bytes, both
  // samples cover the whole file and are equal. A change between the two samples of a longer file
  // goes unseen unless the size changes too.
  const uint64_t n = std::min(size, kSample);
  const std::optional<uint64_t> h = HashRange(fd, 0, n);
  const std::optional<uint64_t> t = HashRange(fd, size - n, n);
  if (!h || !t) return false;
  *head = *h;
  *tail = *t;
  return true;
}

// Opens path for reading only if it is a regular file, and fills *st for the caller. O_NONBLOCK
// keeps the open from waiting on a pipe with no writer, and O_NOCTTY keeps a terminal from
// becoming the controlling one.
int OpenRegular(const std::string& path, struct stat* st) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  // The type is asked of the open descriptor, not of the path, so the answer holds for the very
  // file that will be read.
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Makes a path fit for one field of one line: a tab becomes \x09 and a backslash \x5c, so neither
// the tab between fields nor the newline between records can occur inside it. Bytes from 0x80 up
// pass unchanged, which keeps UTF-8 names readable.
std::string Escape(std::string_view path) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : path) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7f || b == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The inverse of Escape, stricter than it needs to be for Escape's own output: a raw control byte,
// a backslash not followed by x and two hex digits, or an escaped NUL refuses the whole text.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7f) return std::nullopt;  // written escaped, never raw
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // The last hex digit sits at i + 3, so that index must exist: "\x4" is refused, "\x41" gives
    // A.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const int hi = HexDigit(text[i + 2]);
    const int lo = HexDigit(text[i + 3]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char ch = static_cast<char>(hi * 16 + lo);
    // A path handed to the system as a C string would end at a NUL, naming another file than the
    // one checked.
    if (ch == '\0') return std::nullopt;
    out += ch;
    i += 3;
  }
  return out;
}

// A decimal number of 64 bits, digits only.
std::optional<uint64_t> Decimal(std::string_view text) {
  // The largest 64-bit value has 20 digits. A 20-digit number above it passes here, and from_chars
  // then reports it as out of range.
  if (text.empty() || text.size() > 20) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Exactly 16 digits, as FormatPlaces pads them with zeros; at four bits a digit they fill the 64
// bits without overflow.
std::optional<uint64_t> Hex16(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t value = 0;
  for (const char ch : text) {
    const int d = HexDigit(ch);
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(d);
  }
  return value;
}

bool IsMarkLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// Reads "a=12,b=40" into a map, or "-" as no marks. One bad pair or a letter given twice refuses
// the whole list, and with it the record.
std::optional<std::map<char, uint64_t>> Marks(std::string_view text) {
  std::map<char, uint64_t> marks;
  if (text == "-") return marks;
  size_t from = 0;
  // The test is <= so that a trailing comma is seen: after "a=12," from equals the size, the pair
  // is empty and the list is refused. Without one, from ends at size + 1 and the loop stops.
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view pair = text.substr(from, comma - from);
    if (pair.size() < 3 || !IsMarkLetter(pair[0]) || pair[1] != '=') return std::nullopt;
    const std::optional<uint64_t> line = Decimal(pair.substr(2));
    if (!line || !marks.emplace(pair[0], *line).second) return std::nullopt;
    from = comma + 1;
  }
  return marks;
}

// The fields are path, size, head, tail, line and marks, in the order FormatPlaces writes them.
// Anything but six fields, or a field that does not parse, drops the record.
std::optional<PlaceRecord> ParseRecord(std::string_view line) {
  std::string_view fields[6];
  size_t count = 0;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    // Reached with six fields stored only when a tab followed the sixth, so this stops a seventh
    // from being written past the array.
    if (count == 6) return std::nullopt;
    fields[count++] = line.substr(from, tab == std::string_view::npos ? line.npos : tab - from);
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  if (count != 6) return std::nullopt;
  PlaceRecord r;
  const std::optional<std::string> path = Unescape(fields[0]);
  const std::optional<uint64_t> size = Decimal(fields[1]);
  const std::optional<uint64_t> head = Hex16(fields[2]);
  const std::optional<uint64_t> tail = Hex16(fields[3]);
  const std::optional<uint64_t> top = Decimal(fields[4]);
  std::optional<std::map<char, uint64_t>> marks = Marks(fields[5]);
  if (!path || path->empty() || (*path)[0] != '/' || path->size() > kMaxPathBytes || !size ||
      !head || !tail || !top || !marks) {
    return std::nullopt;
  }
  r.document = {*path, *size, *head, *tail};
  r.place.line = *top;
  r.place.marks = std::move(*marks);
  return r;
}

// The folder part of an absolute file path: "/a/b/places" gives "/a/b", and "/places" gives "/"
// rather than an empty string.
std::string Folder(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : file.substr(0, slash);
}

std::string Reason(int error) { return std::strerror(error); }

// Opens the state folder, creating it and the folders above it (mode 0700)
// when `create` is set. -1 with *error when it cannot be used: a symbolic
// link, not a folder, another user's, or writable by others.
int OpenStateFolder(const std::string& folder, bool create, std::string* error) {
  bool made = false;
  if (create) {
    // Walks the path from the top: for "/a/b" it makes "/a", then "/a/b", where find returns npos
    // and substr takes the whole. The search starts at 1 to pass over the root slash.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
      const std::string part = folder.substr(0, slash);
      if (mkdir(part.c_str(), 0700) == 0) {
        // True only when the last folder itself was created here; making a parent does not count.
        // It lets the folder skip the test for write permission of others below.
        made = slash == std::string::npos;
        // 0700 whatever the umask left of it.
        const int fd = open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
          fchmod(fd, 0700);
          close(fd);
        }
      } else if (errno != EEXIST) {
        *error = Reason(errno);
        return -1;
      }
      if (slash == std::string::npos) break;
    }
  }
  // O_NOFOLLOW refuses a link as the last part of the path only; links higher up are followed. The
  // checks below, and the callers' openat and renameat, go through this descriptor, so they
  // concern one folder even if its name is moved meanwhile.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = errno == ELOOP || errno == ENOTDIR ? "the folder " + folder + " is not a folder"
                                                : Reason(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    *error = Reason(errno);
    close(fd);
    return -1;
  }
  if (st.st_uid != geteuid()) {
    *error = "the folder " + folder + " belongs to another user";
    close(fd);
    return -1;
  }
  if (!made && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *error = "the folder " + folder + " may be written by others";
    close(fd);
    return -1;
  }
  return fd;
}

// The state file's text (empty when there is none, or it is no regular file
// of the user's), at most kMaxStateBytes of it.
std::string ReadStateFile(int folder) {
  // Opened relative to the checked folder and without following a link. The caller cannot tell an
  // absent file from an unreadable one: both read as no places.
  Fd fd(openat(folder, kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.ok()) return "";
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return "";
  std::string text;
  char buffer[65536];
  while (text.size() < kMaxStateBytes) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  if (text.size() > kMaxStateBytes) text.resize(kMaxStateBytes);
  return text;
}

// Takes the lock, waiting at most kLockWaitMs; false when it could not be
// had (the write then goes ahead unlocked, still whole).
bool Lock(int fd) {
  // LOCK_NB with short sleeps bounds the wait, which a plain flock would not: 200 sleeps of 10 ms
  // make up kLockWaitMs. An error other than a held lock or a signal gives up at once.
  for (int waited = 0;; waited += 10) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) return false;
    usleep(10000);
  }
}

// A name such as places. followed by 12 hex digits, the low 48 bits of the number. It need not be
// secret or unique, since ReplaceStateFile creates with O_EXCL and tries another on a clash.
std::string TemporaryName() {
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Without random bytes, the nanoseconds fill the low 32 bits and the process id goes above
    // them, so two processes at the same instant still tend to differ.
    random = static_cast<uint64_t>(ts.tv_nsec) ^ static_cast<uint64_t>(getpid()) << 32;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name = std::string(kFileName) + ".";
  for (int i = 0; i < 12; ++i) name += kHex[(random >> (4 * i)) & 15];
  return name;
}

// A write may take only part of the text, so the view is shortened by what was taken until nothing
// is left.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes `text` as the state file: a new file in the folder, synced, then
// renamed over the old name (a link planted there is replaced, not
// followed). 0 or the errno of what failed.
int ReplaceStateFile(int folder, const std::string& text) {
  std::string name;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    name = TemporaryName();
    // O_EXCL makes the create fail on an existing name, a link included. Only that clash is worth
    // another attempt; other errors would come back the same.
    fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int failure = 0;
  // The data must reach the disk before the rename. Otherwise a crash could leave the new name on
  // an empty or partial file, with the old places gone.
  if (fchmod(fd, 0600) != 0 || !WriteAll(fd, text) || fsync(fd) != 0) failure = errno;
  // close can report a late write error, so it counts as a failure too, but it must not hide an
  // earlier one.
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && renameat(folder, name.c_str(), folder, kFileName) != 0) failure = errno;
  if (failure != 0) unlinkat(folder, name.c_str(), 0);
  return failure;
}

}  // namespace

// The variable turns remembering off by being set at all, even to an empty value.
bool RememberingOn(bool no_remember_option, const char* variable) {
  return !no_remember_option && variable == nullptr;
}

// "/s/" as the state home gives "/s/quire/places"; with only a home of "/home/u" it is
// "/home/u/.local/state/quire/places". With neither absolute the result is empty, which PlaceStore
// takes as nowhere to keep places.
std::string PlacesFilePath(const char* xdg_state_home, const char* home) {
  // A relative XDG_STATE_HOME is ignored, as the base directory rules ask:
  // it would put the state wherever the reader was started.
  const bool xdg = xdg_state_home != nullptr && xdg_state_home[0] == '/';
  if (!xdg && (home == nullptr || home[0] != '/')) return "";
  std::string base = xdg ? xdg_state_home : home;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!xdg) base += "/.local/state";
  return base + "/quire/" + kFileName;
}

std::string PlacesFilePathFromEnvironment() {
  return PlacesFilePath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

// Gives nullopt for what cannot be recognised later: standard input, a file that is not regular,
// an empty one, or one that cannot be read.
std::optional<DocumentIdentity> IdentifyDocument(const std::string& path) {
  if (path.empty() || path == "-") return std::nullopt;
  // The canonical path makes the same file reached by a relative name or through a link share one
  // record. realpath allocates the result, so it is freed once copied.
  char* canonical = realpath(path.c_str(), nullptr);
  if (canonical == nullptr) return std::nullopt;
  DocumentIdentity id;
  id.path = canonical;
  std::free(canonical);
  struct stat st {};
  Fd fd(OpenRegular(id.path, &st));
  if (!fd.ok() || st.st_size <= 0) return std::nullopt;
  id.size = static_cast<uint64_t>(st.st_size);
  if (!Samples(fd.get(), id.size, &id.head, &id.tail)) return std::nullopt;
  return id;
}

// Writes one line per record, in the order given, which is how the newest stays first. What it
// writes must stay readable by ParseRecord: a change in the fields has to be made in both.
std::string FormatPlaces(const std::vector<PlaceRecord>& records) {
  std::string text = std::string(kHeader) + "\n";
  char hex[40];
  for (const PlaceRecord& r : records) {
    text += Escape(r.document.path);
    std::snprintf(hex, sizeof hex, "\t%016llx\t%016llx",
                  static_cast<unsigned long long>(r.document.head),
                  static_cast<unsigned long long>(r.document.tail));
    text += "\t" + std::to_string(r.document.size) + hex + "\t" + std::to_string(r.place.line) + "\t";
    if (r.place.marks.empty()) text += "-";
    bool first = true;
    for (const auto& [letter, line] : r.place.marks) {
      if (!first) text += ",";
      first = false;
      text += letter;
      text += "=" + std::to_string(line);
    }
    text += "\n";
  }
  return text;
}

// Lines that do not parse are passed over one by one, so a damaged line costs only its own record.
// Reading stops once kRememberedDocuments records are held.
std::vector<PlaceRecord> ParsePlaces(std::string_view text) {
  std::vector<PlaceRecord> records;
  size_t from = 0;
  while (from < text.size() && records.size() < kRememberedDocuments) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    from = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::optional<PlaceRecord> r = ParseRecord(line);
    if (!r) continue;
    // The first record of a path wins; as Remember puts the newest in front, a later duplicate is
    // the older one.
    const bool seen = std::any_of(records.begin(), records.end(), [&r](const PlaceRecord& o) {
      return o.document.path == r->document.path;
    });
    if (!seen) records.push_back(std::move(*r));
  }
  return records;
}

// Reads without creating a folder or taking the lock: the file is replaced by a rename, so a
// reader sees the old text or the new, not a mixture.
std::vector<PlaceRecord> PlaceStore::Records() const {
  if (file_.empty() || file_[0] != '/') return {};
  std::string error;
  Fd folder(OpenStateFolder(Folder(file_), false, &error));
  if (!folder.ok()) return {};
  return ParsePlaces(ReadStateFile(folder.get()));
}

// Looks up the record by path, then decides whether the file still holds the document the place
// was kept for. The first record with the path settles the answer.
std::optional<Place> PlaceStore::Recall(const DocumentIdentity& document) const {
  for (const PlaceRecord& r : Records()) {
    if (r.document.path != document.path) continue;
    if (r.document == document) return r.place;
    // Not equal and no larger means the content was changed or cut, so the old line numbers may
    // point anywhere.
    if (document.size <= r.document.size) return std::nullopt;
    // Larger now: the same document grown when its first SIZE bytes still
    // give the samples they gave.
    struct stat st {};
    Fd fd(OpenRegular(document.path, &st));
    uint64_t head = 0;
    uint64_t tail = 0;
    // With 5000 bytes recorded and 8000 now, the samples are taken again over the first 5000 only,
    // and must match the recorded ones. The size is checked anew because the file may have shrunk
    // since it was identified.
    if (!fd.ok() || static_cast<uint64_t>(st.st_size) < r.document.size ||
        !Samples(fd.get(), r.document.size, &head, &tail)) {
      return std::nullopt;
    }
    if (head == r.document.head && tail == r.document.tail) return r.place;
    return std::nullopt;
  }
  return std::nullopt;
}

// Reads the whole list, puts this document's place in front and writes the list back. Failure
// returns false with *error set, and the old state file stays as it was.
bool PlaceStore::Remember(const DocumentIdentity& document, const Place& place,
                          std::string* error) {
  const std::string prefix = "cannot keep the place in " + file_ + ": ";
  if (file_.empty() || file_[0] != '/') {
    *error = "cannot keep the place: neither XDG_STATE_HOME nor HOME names a folder";
    return false;
  }
  std::string why;
  Fd folder(OpenStateFolder(Folder(file_), true, &why));
  if (!folder.ok()) {
    *error = prefix + why;
    return false;
  }
  // A separate file carries the lock because the state file is replaced on each write: a lock on
  // it would stay with the old file while another process locked the new one. It is released when
  // this descriptor closes on return.
  Fd lock(openat(folder.get(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                 0600));
  if (lock.ok()) Lock(lock.get());

  // Read after the lock is taken, not before: two readers closing together would otherwise both
  // start from the same list, and the later write would lose the other's place.
  std::vector<PlaceRecord> records = ParsePlaces(ReadStateFile(folder.get()));
  std::erase_if(records, [&document](const PlaceRecord& r) { return r.document.path == document.path; });
  PlaceRecord kept{document, {place.line, {}}};
  for (const auto& [letter, line] : place.marks) {
    // Marks under other characters are left out, since Marks would refuse them on reading and the
    // whole record would be lost.
    if (IsMarkLetter(letter)) kept.place.marks.emplace(letter, line);
  }
  if (kept.place.line != 0 || !kept.place.marks.empty()) records.insert(records.begin(), kept);
  // New records go in front, so the ones cut off here are those remembered longest ago.
  if (records.size() > kRememberedDocuments) records.resize(kRememberedDocuments);
  if (const int failed = ReplaceStateFile(folder.get(), FormatPlaces(records)); failed != 0) {
    *error = prefix + Reason(failed);
    return false;
  }
  return true;
}

}  // namespace quire::reader

namespace quire::reader {
namespace {

bool BlankLine(const viewer::Viewer& vw, uint64_t n) {
  return vw.document->Line(n).text.find_first_not_of(' ') == std::string_view::npos;
}

// Whether line n is a blank the layout laid before the text of its own
// source line (the block it leads into).
bool LeadingBlank(const viewer::Viewer& vw, uint64_t n) {
  // Line n + 1 is read below, so the last line is ruled out along with numbers below 1.
  if (vw.document == nullptr || vw.source_lines.empty() || n < 1 || n >= vw.view.TotalLines)
    return false;
  const uint64_t source = viewer::SourceLine(vw, n);
  // Only the first line laid from a source line can lead into its block; a blank further down
  // belongs inside it.
  if (n > 1 && viewer::SourceLine(vw, n - 1) == source) return false;
  return viewer::SourceLine(vw, n + 1) == source && BlankLine(vw, n) && !BlankLine(vw, n + 1);
}

}  // namespace

uint64_t KeptSourceLine(const viewer::Viewer& vw, uint64_t n) {
  const uint64_t source = viewer::SourceLine(vw, n);
  // The blank source line above the block, where no line starts on it.
  if (LeadingBlank(vw, n) && source > 1 && (n == 1 || viewer::SourceLine(vw, n - 1) < source - 1))
    return source - 1;
  return source;
}

uint64_t LineOfKeptSource(const viewer::Viewer& vw, uint64_t s) {
  const uint64_t n = viewer::LineOfSource(vw, s);
  if (vw.document == nullptr || vw.source_lines.empty() || vw.view.TotalLines == 0) return n;
  const uint64_t at = viewer::SourceLine(vw, n);
  // The source line of the block itself was kept for its text, so the blank laid before it is
  // stepped over.
  if (at == s) return LeadingBlank(vw, n) ? n + 1 : n;
  // No line starts on s: the blank laid before the next block stands for it.
  if (at < s && n < vw.view.TotalLines && viewer::SourceLine(vw, n + 1) == s + 1 &&
      LeadingBlank(vw, n + 1))
    return n + 1;
  return n;
}

}  // namespace quire::reader
