// quire-bind end to end: the built program run on files in a temporary
// directory, its output, messages and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "store/bound_image.h"
#include "store/manuscript.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/bind_cli_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs quire-bind in the temporary directory with the given arguments.
  Outcome Bind(const std::string& args) const {
    const std::string command = "cd '" + dir_.string() + "' && '" QUIRE_BIND_PATH "' " + args +
                                " >.out 2>.err";
    Outcome r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Read(".out");
    r.err = Read(".err");
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    return r;
  }

  fs::path dir_;
};

TEST_F(CliTest, HelpVersionAndUsageErrors) {
  Outcome r = Bind("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("quire-bind build DOCUMENT -o IMAGE"), std::string::npos);
  r = Bind("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quire-bind " QUIRE_VERSION "\n");
  const char* usage_errors[] = {"", "frobnicate x", "build guide.qsrc", "build -o x",
                                "dump", "check a b", "build a -o b --reader c", "dump --fast x"};
  for (const char* args : usage_errors) {
    r = Bind(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.err.starts_with("quire-bind: ")) << args << ": " << r.err;
  }
}

TEST_F(CliTest, BuildWritesTheImageAndPrintsItsFigures) {
  Write("guide.qsrc", "@title Guide\n@section Start\nThe {b}first{/b} line.\n\tIndented.\n");
  const Outcome r = Bind("build guide.qsrc -o guide.img");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("2 lines, 29 plain bytes, [0-9]+ stored bytes, saving -?[0-9]+\\.[0-9]%\n")))
      << r.out;
  EXPECT_EQ(Read("guide.img").size(), quire::store::kImageSize);
  EXPECT_EQ(Bind("check guide.img").status, 0);
}

TEST_F(CliTest, BuildErrorsNameTheLineAndLeaveNoFile) {
  Write("guide.qsrc", "line one\n@margin 2\nfine\nsome ~ here\n@bogus\n");
  Write("old.img", "previous contents");
  Outcome r = Bind("build guide.qsrc -o old.img");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "guide.qsrc:4: column 6: \"~\" is the hidden mark; write {~}\n"
            "guide.qsrc:5: unknown directive \"@bogus\"\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Read("old.img"), "previous contents");
  r = Bind("build guide.qsrc -o new.img");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"guide.qsrc", "old.img"}));
  r = Bind("build missing.qsrc -o new.img");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read missing.qsrc"), std::string::npos) << r.err;
}

TEST_F(CliTest, DumpOfABuildBuildsTheSameImage) {
  const std::string source =
      "@title T\n@margin 0\n@scheme 0\n@menu-colours 1\n@output both\n@compress on\n"
      "@section One\n{i}styled{/i} {~}mark {{brace}\n@@at\n\t\xE2\x95\x90\xE2\x95\x90\n";
  Write("a.qsrc", source);
  ASSERT_EQ(Bind("build a.qsrc -o a.img").status, 0);
  const Outcome r = Bind("dump a.img");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, source);
  Write("b.qsrc", r.out);
  ASSERT_EQ(Bind("build b.qsrc -o b.img").status, 0);
  EXPECT_EQ(Read("a.img"), Read("b.img"));
}

TEST_F(CliTest, BindWritesAnExecutableReaderAndRebindingReplacesTheImage) {
  Write("reader", "#!/bin/sh\necho reader\nexit 0\n");
  Write("one.qsrc", "one\n");
  Write("two.qsrc", "two\n");
  Outcome r = Bind("bind one.qsrc --reader reader -o book");
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(Path("book").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  const std::string book = Read("book");
  EXPECT_TRUE(book.starts_with(Read("reader")));
  EXPECT_EQ(book.size(), Read("reader").size() + quire::store::kImageSize + quire::store::kTrailerSize);

  // dump and check see the image inside the bound reader.
  r = Bind("dump book");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("\none\n")) << r.out;
  EXPECT_EQ(Bind("check book").status, 0);

  // The bound reader as the reader: its image is replaced, not stacked.
  ASSERT_EQ(Bind("build two.qsrc -o two.img").status, 0);
  r = Bind("bind two.img --reader book -o book");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("book").size(), book.size());
  EXPECT_TRUE(Bind("dump book").out.ends_with("\ntwo\n"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"book", "one.qsrc", "reader", "two.img", "two.qsrc"}));
}

TEST_F(CliTest, DefaultReaderIsBesideTheBinderAndABoundReaderCanBeTheImage) {
  fs::create_directory(dir_ / "bin");
  fs::copy_file(QUIRE_BIND_PATH, dir_ / "bin" / "quire-bind");
  Write("bin/quire", "#!/bin/sh\necho guide reader\n");
  Write("one.qsrc", "one\n");
  const std::string own = "cd '" + dir_.string() + "' && bin/quire-bind ";
  ASSERT_EQ(std::system((own + "bind one.qsrc -o book >/dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(Read("book").starts_with("#!/bin/sh\necho guide reader\n"));
  // quire-reader, when there, comes before quire.
  Write("bin/quire-reader", "#!/bin/sh\necho plain reader\n");
  ASSERT_EQ(std::system((own + "bind book -o book2 >/dev/null 2>&1").c_str()), 0);
  const std::string book2 = Read("book2");
  EXPECT_TRUE(book2.starts_with("#!/bin/sh\necho plain reader\n"));
  // book's image went into book2 unchanged.
  const std::string book = Read("book");
  EXPECT_EQ(book.substr(book.size() - quire::store::kImageSize - quire::store::kTrailerSize,
                        quire::store::kImageSize),
            book2.substr(book2.size() - quire::store::kImageSize - quire::store::kTrailerSize,
                         quire::store::kImageSize));
  fs::remove(dir_ / "bin" / "quire");
  fs::remove(dir_ / "bin" / "quire-reader");
  const int raw = std::system((own + "bind one.qsrc -o book3 >/dev/null 2>.err").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(Read(".err").find("--reader"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "book3"));
}

TEST_F(CliTest, DamagedImagesAreClearErrors) {
  Write("reader", "#!/bin/sh\n");
  Write("one.qsrc", "one\n");
  ASSERT_EQ(Bind("bind one.qsrc --reader reader -o book").status, 0);
  std::string book = Read("book");
  book[20 + 3000] ^= 1;  // inside the image: the checksum fails
  Write("book", book);
  for (const char* command : {"dump book", "check book", "bind one.qsrc --reader book -o book2"}) {
    const Outcome r = Bind(command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << command << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "book2"));

  // A file that is neither an image nor a bound reader.
  const Outcome r = Bind("check one.qsrc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("neither a manuscript image"), std::string::npos) << r.err;
}

TEST_F(CliTest, CheckNamesViolations) {
  Write("a.qsrc", "one\ntwo\n");
  ASSERT_EQ(Bind("build a.qsrc -o a.img").status, 0);
  std::string image = Read("a.img");
  image[quire::store::offset::kLeftMargin] = 99;
  Write("a.img", image);
  const Outcome r = Bind("check a.img");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.img: LeftMargin is 99; it must be 0 to 80\n");
}

}  // namespace
