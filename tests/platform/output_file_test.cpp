// The output file service on real files: a replacement leaves the old file
// as it was until it is whole (on a full disk, on Esc, when the program ends
// half-way), keeps the old mode, writes beside a link's target, and falls
// back to writing in place where the folder may not be written.
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quire::platform {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quire-out-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Spit(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // The names in a folder, to show that no temporary file is left.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool PutAll(OutputFile& f, const std::string& bytes) {
    for (const char ch : bytes)
      if (!f.Put(static_cast<uint8_t>(ch))) return false;
    return true;
  }

  fs::path dir;
};

// The file size limit lowered for one block, SIGXFSZ ignored: writes past
// the limit fail with EFBIG, as they do on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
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

const std::string kOld = "the old text, which must survive\n";
const std::string kNew(5000, 'n');  // five buffers and a bit

TEST_F(OutputFileTest, AReplacementTakesTheOldPlaceModeAndLeavesNothingElse) {
  const fs::path path = dir / "notes.txt";
  Spit(path, kOld);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  OutputFile f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_TRUE(f.ReplacesSafely());
  EXPECT_EQ(fs::path(f.temporary()).parent_path(), dir);
  ASSERT_TRUE(PutAll(f, kNew));
  EXPECT_EQ(Slurp(path), kOld);  // untouched until the commit
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(Slurp(path), kNew);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"notes.txt"});
}

// Every way a replacement can end short of its commit leaves the old bytes
// and no temporary file: a write that fails part-way (the limit is reached
// in the third buffer), a failure at the commit's last write, Esc, and a
// command that never gets to either.
TEST_F(OutputFileTest, AReplacementThatDoesNotFinishLeavesTheOldFile) {
  enum class End { kFailPartWay, kFailAtCommit, kAbandon, kNoEnd };
  for (const End end : {End::kFailPartWay, End::kFailAtCommit, End::kAbandon, End::kNoEnd}) {
    SCOPED_TRACE(static_cast<int>(end));
    const fs::path path = dir / "old.txt";
    Spit(path, kOld);
    {
      OutputFile f;
      ASSERT_TRUE(f.Create(path));
      ASSERT_TRUE(f.ReplacesSafely());
      switch (end) {
        case End::kFailPartWay: {
          FileSizeLimit limit(2048);
          EXPECT_FALSE(PutAll(f, kNew));
          f.CloseAfterFailure();
          break;
        }
        case End::kFailAtCommit: {
          FileSizeLimit limit(0);
          EXPECT_TRUE(PutAll(f, "short"));
          EXPECT_FALSE(f.Commit());
          break;
        }
        case End::kAbandon:
          EXPECT_TRUE(PutAll(f, kNew));
          EXPECT_TRUE(f.Abandon());
          break;
        case End::kNoEnd:
          EXPECT_TRUE(PutAll(f, kNew));
          break;
      }
    }
    EXPECT_EQ(Slurp(path), kOld);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"old.txt"});
  }
}

// A new file that fails is kept as far as it was written; abandoned, it
// goes.
TEST_F(OutputFileTest, ANewFileIsWrittenInPlace) {
  const fs::path path = dir / "new.txt";
  {
    OutputFile f;
    ASSERT_TRUE(f.Create(path));
    EXPECT_FALSE(f.ReplacesSafely());
    FileSizeLimit limit(2048);
    EXPECT_FALSE(PutAll(f, kNew));
    f.CloseAfterFailure();
  }
  EXPECT_EQ(Slurp(path), std::string(2048, 'n'));
  fs::remove(path);
  OutputFile f;
  ASSERT_TRUE(f.Create(path));
  EXPECT_TRUE(PutAll(f, kNew));
  EXPECT_TRUE(f.Abandon());
  EXPECT_FALSE(fs::exists(path));
}

// Through a symbolic link the temporary file goes beside the link's target,
// which is replaced; the link stays a link.
TEST_F(OutputFileTest, ALinkIsFollowedToItsTargetsFolder) {
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "links");
  Spit(dir / "real" / "file.txt", kOld);
  fs::create_symlink("../real/file.txt", dir / "links" / "file.txt");
  OutputFile f;
  ASSERT_TRUE(f.Create(dir / "links" / "file.txt"));
  ASSERT_TRUE(f.ReplacesSafely());
  EXPECT_EQ(fs::path(f.temporary()).parent_path(), fs::canonical(dir / "real"));
  ASSERT_TRUE(PutAll(f, kNew));
  ASSERT_TRUE(f.Commit());
  EXPECT_TRUE(fs::is_symlink(dir / "links" / "file.txt"));
  EXPECT_EQ(Slurp(dir / "real" / "file.txt"), kNew);
  EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"file.txt"});
  EXPECT_EQ(Names(dir / "links"), std::vector<std::string>{"file.txt"});
}

// A file with a second name is written in place, so that both names still
// show the same text.
TEST_F(OutputFileTest, AFileWithTwoNamesIsWrittenInPlace) {
  Spit(dir / "a.txt", kOld);
  fs::create_hard_link(dir / "a.txt", dir / "b.txt");
  OutputFile f;
  ASSERT_TRUE(f.Create(dir / "a.txt"));
  EXPECT_FALSE(f.ReplacesSafely());
  ASSERT_TRUE(PutAll(f, kNew));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(Slurp(dir / "b.txt"), kNew);
}

TEST_F(OutputFileTest, NoRegularFileIsRefused) {
  fs::create_directory(dir / "sub");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  for (const fs::path& p : {dir / "sub", dir / "fifo", fs::path("/dev/null")}) {
    SCOPED_TRACE(p);
    OutputFile f;
    EXPECT_FALSE(f.Create(p));
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"fifo", "sub"}));
}

// Runs `check` as a user who is not root (root may write anywhere), in a
// child process; the result is whether every check held.
bool AsOrdinaryUser(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder that may not be written takes no temporary file: a file there
// that may be written is written in place, as before; a read-only file in a
// folder that may be written is still refused, although a rename could
// replace it.
TEST_F(OutputFileTest, FolderOrFileThatMayNotBeWritten) {
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  Spit(dir / "open.txt", kOld);
  ASSERT_EQ(::chmod((dir / "open.txt").c_str(), 0666), 0);
  const fs::path writable = dir / "writable";
  fs::create_directory(writable);
  ASSERT_EQ(::chmod(writable.c_str(), 0777), 0);
  Spit(writable / "locked.txt", kOld);
  ASSERT_EQ(::chmod((writable / "locked.txt").c_str(), 0444), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  }

  EXPECT_TRUE(AsOrdinaryUser([&] {
    OutputFile f;
    if (!f.Create(dir / "open.txt") || f.ReplacesSafely()) return false;
    return PutAll(f, kNew) && f.Commit();
  }));
  EXPECT_EQ(Slurp(dir / "open.txt"), kNew);
  EXPECT_TRUE(AsOrdinaryUser([&] {
    OutputFile f;
    return !f.Create(writable / "locked.txt");
  }));
  EXPECT_EQ(Slurp(writable / "locked.txt"), kOld);
  EXPECT_EQ(Names(writable), std::vector<std::string>{"locked.txt"});
}

}  // namespace
}  // namespace quire::platform
