// Whole-reader tests of T with real files in a temporary folder: the bytes
// written, the overwrite question, Esc while writing, the failures and the
// remembered file name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "search/recording_run.h"

namespace quire::testing {
namespace {

using platform::key::kEnter;
using platform::key::kEsc;

// A fresh folder with a short name (the file-name field takes 37
// characters), removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/qsoXXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// T, the whole manuscript, the name and Enter.
void TypeSend(platform::HeadlessBackend& b, const std::string& name) {
  b.Type("t").Type("w").Type(name).Key(kEnter);
}

bool Seen(const std::vector<std::string>& rows, const std::string& prefix) {
  for (const std::string& row : rows) {
    if (row.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST(SendToFile, WritesMarginStylesHiddenMarksTabsAndCutsAt255) {
  TempFolder dir;
  bind::ImageDescription d;
  d.title = "File";
  d.left_margin = 5;
  d.lines = {
      "\x06" "Bold" "\x05" " and " "\x10" "it" "\x11" " " "\x03" "u" "\x04",
      "x~y\tz",
      std::string(248, 'L') + "END",  // 5 + 251 bytes: the D is cut
  };
  RecordingRun run(d);
  const std::string path = dir.File("out.txt");
  TypeSend(run.backend, path);
  EXPECT_EQ(run.Run(), -1);
  const std::string want = "\r\n\r\n"
                           "     <Bold> and <it> <u>\r\n"
                           "     xy        z\r\n"
                           "     " + std::string(248, 'L') + "EN\r\n";
  EXPECT_EQ(ReadFile(path), want);
  EXPECT_FALSE(run.reader->output.IOErrorFlag);
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");
}

TEST(SendToFile, SendingMessageShowsTheNameInCapitals) {
  TempFolder dir;
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  const std::string path = dir.File("Mixed.txt");
  TypeSend(run.backend, path);
  EXPECT_EQ(run.Run(), -1);
  std::string upper = path;
  for (char& ch : upper) ch = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
  EXPECT_TRUE(Seen(run.backend.polled, " . . . sending text to " + upper + " "));
  EXPECT_EQ(ReadFile(path), "\r\n\r\nLine 1\r\nLine 2\r\nLine 3\r\n");
}

TEST(SendToFile, ScreenRangeWritesTheLinesOnThePane) {
  TempFolder dir;
  RecordingRun run(bind::ImageDescription(NumberedLines(100)));
  run.backend.Extended(platform::key::kPgDn);  // lines 23..45 on the pane
  const std::string path = dir.File("s.txt");
  run.backend.Type("t").Type("c").Type(path).Key(kEnter);
  EXPECT_EQ(run.Run(), -1);
  std::string want = "\r\n\r\n";
  for (int i = 23; i <= 45; ++i) want += "Line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(ReadFile(path), want);
}

struct OverwriteCase {
  const char* name;
  std::vector<uint8_t> keys;  // 0 stands for F1
  bool replaced;
};

TEST(SendToFile, OverwriteQuestionAnswers) {
  const std::vector<OverwriteCase> cases = {
      {"Enter", {kEnter}, true},
      {"y", {'y'}, true},
      {"Y after other keys", {'x', 0, 'Y'}, true},
      {"N", {'N'}, false},
      {"n after other keys", {'q', 0, 'n'}, false},
      {"Esc", {kEsc}, false},
  };
  for (const OverwriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir.File("old.txt");
    WriteFile(path, "old contents");
    RecordingRun run(bind::ImageDescription(NumberedLines(2)));
    TypeSend(run.backend, path);
    for (uint8_t k : c.keys) {
      if (k == 0) {
        run.backend.Extended(platform::key::kF1);
      } else {
        run.backend.Key(k);
      }
    }
    EXPECT_EQ(run.Run(), -1);
    EXPECT_TRUE(Seen(run.backend.waited, " File already exists, Overwrite? (Y/N) Y "));
    EXPECT_EQ(ReadFile(path), c.replaced ? "\r\n\r\nLine 1\r\nLine 2\r\n" : "old contents");
    EXPECT_EQ(run.Row(25, 1, 4), " L: ");
  }
}

TEST(SendToFile, EscAfterTheFirstLineLeavesNoFile) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "confirmed overwrite" : "new file");
    TempFolder dir;
    const std::string path = dir.File("esc.txt");
    if (existed) WriteFile(path, "old contents");
    RecordingRun run(bind::ImageDescription(NumberedLines(500)));
    TypeSend(run.backend, path);
    if (existed) run.backend.Type("y");
    run.backend.Key(kEsc, /*ahead=*/true);  // waiting when the first line is written
    EXPECT_EQ(run.Run(), -1);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(run.Row(25, 1, 4), " L: ");
    EXPECT_EQ(run.Row(2, 1, 6), "Line 1");
  }
}

TEST(SendToFile, ExtendedEscWhileWritingDoesNotCancel) {
  TempFolder dir;
  const std::string path = dir.File("ext.txt");
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  TypeSend(run.backend, path);
  run.backend.Extended(27, /*ahead=*/true);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(ReadFile(path), "\r\n\r\nLine 1\r\nLine 2\r\nLine 3\r\n");
}

TEST(SendToFile, CannotCreateShowsTheNameAsTypedUntilEsc) {
  TempFolder dir;
  const std::string path = dir.File("nodir/Out.txt");
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  TypeSend(run.backend, path);
  run.backend.Key(kEnter).Type(" ");  // neither closes the message
  EXPECT_EQ(run.Run(), -1);
  const std::string message = "  Cannot create " + path + ".  Press Esc.  ";
  EXPECT_EQ(run.Row(25, 1, static_cast<int>(message.size())), message);
  EXPECT_FALSE(Exists(path));

  // Esc closes the message and the command is over.
  RecordingRun again(bind::ImageDescription(NumberedLines(3)));
  TypeSend(again.backend, path);
  again.backend.Key(kEsc);
  EXPECT_EQ(again.Run(), -1);
  EXPECT_EQ(again.Row(25, 1, 4), " L: ");
}

// A folder is no file: the name of one is not asked about as an existing
// file but refused when the file is created.
TEST(SendToFile, FolderNameIsNotAnExistingFile) {
  TempFolder dir;
  const std::string path = dir.File("sub");
  std::filesystem::create_directory(path);
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  TypeSend(run.backend, path);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_FALSE(Seen(run.backend.waited, " File already exists"));
  const std::string message = "  Cannot create " + path + ".  Press Esc.  ";
  EXPECT_EQ(run.Row(25, 1, static_cast<int>(message.size())), message);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// A file that may not grow past `bytes` (the file size limit, SIGXFSZ
// ignored, so that a write past it fails with EFBIG, as on a full disk).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes = 0) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit saved_ {};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST(SendToFile, WriteErrorWhenTheFileCannotGrow) {
  struct Case {
    const char* name;
    int lines;  // 3: everything fits the buffer and fails at the close
  };
  for (const Case& c : {Case{"failing at the close", 3}, Case{"failing on a line", 500}}) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir.File("full.txt");
    RecordingRun run(bind::ImageDescription(NumberedLines(c.lines)));
    TypeSend(run.backend, path);
    {
      FileSizeLimit limit;
      EXPECT_EQ(run.Run(), -1);
    }
    EXPECT_EQ(run.Row(25, 1, 33), "  File write error.  Press Esc.  ");
    EXPECT_TRUE(run.reader->output.IOErrorFlag);
  }
}

// The folder's names, to show that no temporary file is left in it.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A disk that fills while T replaces a file (the file size limit reached in
// the third buffer, or at the close) leaves the old file byte for byte and
// no temporary file. The message of a bound manuscript stays as it is; for
// an opened document it says that the old file is kept.
TEST(SendToFile, AFullDiskKeepsTheFileItWasToReplace) {
  struct Case {
    const char* name;
    bool opened;
    int lines;
    rlim_t limit;
  };
  for (const Case& c : {Case{"bound, part-way", false, 500, 2048},
                        Case{"bound, at the close", false, 3, 0},
                        Case{"opened, part-way", true, 500, 2048},
                        Case{"opened, at the close", true, 3, 0}}) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir.File("old.txt");
    WriteFile(path, "old contents");
    RecordingRun run(bind::ImageDescription(NumberedLines(c.lines)));
    run.reader->viewer.opened_document = c.opened;
    TypeSend(run.backend, path);
    run.backend.Type("y");
    {
      FileSizeLimit limit(c.limit);
      EXPECT_EQ(run.Run(), -1);
    }
    const std::string message = c.opened
                                    ? "  File write error, the old file is kept.  Press Esc.  "
                                    : "  File write error.  Press Esc.  ";
    EXPECT_EQ(run.Row(25, 1, static_cast<int>(message.size())), message);
    EXPECT_TRUE(run.reader->output.IOErrorFlag);
    EXPECT_EQ(ReadFile(path), "old contents");
    EXPECT_EQ(Names(dir.File("")), std::vector<std::string>{"old.txt"});
  }
}

// Esc while an opened document replaces a file leaves the old file as it
// was (a bound manuscript's Esc leaves no file, as above).
TEST(SendToFile, EscWhileReplacingForAnOpenedDocumentKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir.File("esc.txt");
  WriteFile(path, "old contents");
  RecordingRun run(bind::ImageDescription(NumberedLines(500)));
  run.reader->viewer.opened_document = true;
  TypeSend(run.backend, path);
  run.backend.Type("y");
  run.backend.Key(kEsc, /*ahead=*/true);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(ReadFile(path), "old contents");
  EXPECT_EQ(Names(dir.File("")), std::vector<std::string>{"esc.txt"});
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");
}

// T writes regular files only. A FIFO, a socket or a device of that name is
// refused at once with the create message, without the overwrite question,
// and stays what it was (a FIFO nobody reads would hold up the reader).
TEST(SendToFile, FifoSocketAndDeviceAreRefusedAtOnce) {
  ::alarm(10);  // a blocking open would hang the suite
  TempFolder dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string socket_path = dir.File("sock");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const std::string& path : {fifo, socket_path, std::string("/dev/full"),
                                  std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    RecordingRun run(bind::ImageDescription(NumberedLines(3)));
    TypeSend(run.backend, path);
    EXPECT_EQ(run.Run(), -1);
    EXPECT_FALSE(Seen(run.backend.waited, " File already exists"));
    const std::string message = "  Cannot create " + path + ".  Press Esc.  ";
    EXPECT_EQ(run.Row(25, 1, static_cast<int>(message.size())), message);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
  }
  ::close(sock);
  ::alarm(0);
}

TEST(SendToFile, NameIsRememberedAfterACancelledCommand) {
  TempFolder dir;
  const std::string path = dir.File("keep.txt");
  WriteFile(path, "old");
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  TypeSend(run.backend, path);
  run.backend.Key(kEsc);           // at the overwrite question
  run.backend.Type("t").Type("w"); // the next T stops at the file name
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.reader->output.OutputFileName, std::string_view(path));
  const std::string prompt = " Filename to send to: " + path;
  EXPECT_EQ(run.Row(25, 1, static_cast<int>(prompt.size())), prompt);
  EXPECT_EQ(ReadFile(path), "old");
}

// A bound manuscript's field takes 37 characters: a longer name is refused
// with a message, never cut to another name, and not offered next time.
// An opened document's field takes a long path, scrolling.
TEST(SendToFile, ANameLongerThanTheFieldIsRefusedOrTakenWhole) {
  for (const bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "opened document" : "bound manuscript");
    TempFolder dir;
    const std::string folder = dir.File("a-rather-long-directory-name");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/notes-of-the-meeting.txt";  // over 60 characters
    RecordingRun run(bind::ImageDescription(NumberedLines(2)));
    run.reader->viewer.opened_document = opened;
    TypeSend(run.backend, path);
    EXPECT_EQ(run.Run(), -1);
    if (opened) {
      EXPECT_EQ(ReadFile(path), "\r\n\r\nLine 1\r\nLine 2\r\n");
      EXPECT_EQ(run.reader->output.OutputFileName.str(), path);
    } else {
      const std::string message = "  File name too long.  Press Esc.  ";
      EXPECT_EQ(run.Row(25, 1, static_cast<int>(message.size())), message);
      EXPECT_TRUE(run.reader->output.OutputFileName.empty());
    }
    EXPECT_EQ(Names(folder), std::vector<std::string>(opened ? 1 : 0, "notes-of-the-meeting.txt"));
    EXPECT_EQ(Names(dir.File("")), std::vector<std::string>{"a-rather-long-directory-name"});
  }
}

TEST(SendToFile, EmptyNameEndsTheCommandWithoutWriting) {
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  run.backend.Type("t").Type("w").Key(kEnter);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_FALSE(Seen(run.backend.polled, " . . . sending"));
  EXPECT_FALSE(Seen(run.backend.waited, " File already exists"));
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");
  EXPECT_TRUE(run.reader->output.OutputFileName.empty());
}

TEST(SendToFile, EscAtTheNameOpensNothing) {
  TempFolder dir;
  const std::string path = dir.File("none.txt");
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  run.backend.Type("t").Type("w").Type(path).Key(kEsc);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(run.reader->output.OutputFileName.empty());  // Esc gives back the default
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");
}

}  // namespace
}  // namespace quire::testing

namespace quire::testing {
namespace {

// HOME set for one test and put back after it.
class HomeIs {
 public:
  explicit HomeIs(const std::string& home) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeIs() {
    if (saved_.empty()) {
      unsetenv("HOME");
    } else {
      setenv("HOME", saved_.c_str(), 1);
    }
  }

 private:
  std::string saved_;
};

TEST(SendToFile, TildeSlashIsTheHomeFolder) {
  TempFolder home;
  HomeIs is(home.File(""));  // with a trailing slash: no double slash either
  RecordingRun run(bind::ImageDescription(NumberedLines(2)));
  TypeSend(run.backend, "~/t.txt");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(ReadFile(home.File("t.txt")), "\r\n\r\nLine 1\r\nLine 2\r\n");
  // The name stays as typed: remembered, and in capitals while sending.
  EXPECT_EQ(run.reader->output.OutputFileName.str(), "~/t.txt");
  EXPECT_TRUE(Seen(run.backend.polled, " . . . sending text to ~/T.TXT "));
}

TEST(SendToFile, TildeElsewhereIsAPlainCharacter) {
  TempFolder dir;
  HomeIs is("/nonexistent-home");
  RecordingRun run(bind::ImageDescription(NumberedLines(1)));
  TypeSend(run.backend, dir.File("a~b"));
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(ReadFile(dir.File("a~b")), "\r\n\r\nLine 1\r\n");
}

TEST(SendToFile, TildeAtAHomeThatCannotBeWrittenIsCannotCreate) {
  HomeIs is("/nonexistent-home");
  RecordingRun run(bind::ImageDescription(NumberedLines(1)));
  TypeSend(run.backend, "~/x");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.Row(25, 1, 31), "  Cannot create ~/x.  Press Esc");
}

TEST(SendToFile, TheSearchFieldStillRefusesTheTilde) {
  // A typed tilde there would find the invisible hidden marks.
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  run.backend.Type("f").Type("a~b");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.Row(25, 1, 18), " Text to find: ab ");
}

}  // namespace
}  // namespace quire::testing
