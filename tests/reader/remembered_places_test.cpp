// Remembered places: the state file's path and form, which file a place
// belongs to, the bound on documents, writing it safely (modes, a planted
// link, another user's folder, two readers at once) and reading a damaged
// or hostile one.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reader/remembered_places.h"

namespace quire::testing {
namespace {

using reader::DocumentIdentity;
using reader::Place;
using reader::PlaceRecord;
using reader::PlaceStore;
using ::testing::HasSubstr;

TEST(RememberedPlaces, TurnedOffByTheOptionOrTheVariable) {
  EXPECT_TRUE(reader::RememberingOn(false, nullptr));
  EXPECT_FALSE(reader::RememberingOn(true, nullptr));
  EXPECT_FALSE(reader::RememberingOn(false, ""));
  EXPECT_FALSE(reader::RememberingOn(false, "0"));
  EXPECT_FALSE(reader::RememberingOn(true, "1"));
}

TEST(RememberedPlaces, StateFilePath) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"/s", "/home/u", "/s/quire/places"},
      {"/s/", "/home/u", "/s/quire/places"},
      {nullptr, "/home/u", "/home/u/.local/state/quire/places"},
      {"", "/home/u", "/home/u/.local/state/quire/places"},
      // A relative XDG_STATE_HOME is no folder: it would depend on where
      // the reader was started, so the document's own folder could get it.
      {"state", "/home/u", "/home/u/.local/state/quire/places"},
      {"/", "/home/u", "/quire/places"},
      {nullptr, "/", "/.local/state/quire/places"},
      {nullptr, nullptr, ""},
      {nullptr, "home", ""},
      {"rel", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader::PlacesFilePath(c.xdg, c.home), c.path)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(RememberedPlaces, StateFilePathFromTheEnvironment) {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  const std::string saved = xdg ? xdg : "";
  setenv("XDG_STATE_HOME", "/x/state", 1);
  EXPECT_EQ(reader::PlacesFilePathFromEnvironment(), "/x/state/quire/places");
  if (xdg) {
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quire_places_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    state_ = dir_ + "/state/quire/places";
  }
  void TearDown() override {
    const std::string command = "chmod -R u+rwx '" + dir_ + "'; rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }
  DocumentIdentity Id(const std::string& path) {
    const std::optional<DocumentIdentity> id = reader::IdentifyDocument(path);
    EXPECT_TRUE(id.has_value()) << path;
    return id.value_or(DocumentIdentity{});
  }
  void Keep(const std::string& path, const Place& place) {
    std::string error;
    EXPECT_TRUE(PlaceStore(state_).Remember(Id(path), place, &error)) << error;
  }
  std::optional<Place> Recall(const std::string& path) { return PlaceStore(state_).Recall(Id(path)); }
  std::string dir_;
  std::string state_;
};

// A place with a line beyond 32 bits and marks comes back; the folders are
// made 0700 and the file 0600 whatever the umask.
TEST_F(PlacesTest, KeepsLineAndMarks) {
  const std::string doc = Write("doc.txt", "one\ntwo\n");
  const mode_t old_umask = umask(0277);  // would leave 0500 and 0400
  const Place place{5000000000ull, {{'a', 12}, {'Z', 40}, {'q', 18446744073709551615ull}}};
  Keep(doc, place);
  umask(old_umask);
  EXPECT_EQ(Recall(doc), place);
  struct stat st {};
  ASSERT_EQ(stat(state_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat((dir_ + "/state/quire").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat((dir_ + "/state").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(ReadAll(state_).rfind("# quire places 1\n", 0), 0u);
  // Nothing beside the document.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir_ + "' | tr '\\n' ' ')\" = 'doc.txt state '").c_str()), 0);
}

// Reached by another name (a link, a relative path, a dot), the document is
// the same one.
TEST_F(PlacesTest, KeyedByTheCanonicalPath) {
  const std::string doc = Write("doc.txt", "text\n");
  ASSERT_EQ(symlink(doc.c_str(), (dir_ + "/link.txt").c_str()), 0);
  Keep(dir_ + "/link.txt", {7, {}});
  EXPECT_EQ(Recall(doc), (Place{7, {}}));
  EXPECT_EQ(Recall(dir_ + "/./state/../doc.txt"), (Place{7, {}}));
  ASSERT_EQ(PlaceStore(state_).Records().size(), 1u);
  EXPECT_EQ(PlaceStore(state_).Records()[0].document.path, doc);
}

// Which changes keep the place: the same bytes however they got there, and
// a file that only grew; anything else is a new document.
TEST_F(PlacesTest, SameOrGrownKeepsThePlace) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + "\n";  // > 8 KiB
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    bool by_rename;  // the new text written to another file and renamed in
    bool kept;
  };
  std::string middle_changed = big;
  middle_changed[big.size() / 2] = '#';
  std::string old_tail_changed = big + "more\n";
  old_tail_changed[big.size() - 2] = '#';
  const std::vector<Case> cases = {
      {"Unchanged", "short\n", "short\n", false, true},
      {"SavedAgainByRename", big, big, true, true},
      {"Appended", "short\n", "short\nand more\n", false, true},
      {"BigAppended", big, big + "and more\n", false, true},
      {"BigAppendedByRename", big, big + big, true, true},
      // Same size and samples: an edit in the middle of a long file.
      {"BigMiddleEdited", big, middle_changed, false, true},
      {"Truncated", "short\nlonger\n", "short\n", false, false},
      {"FirstByteChanged", "short\n", "Short\n", false, false},
      {"SameSizeOther", "aaaa\n", "bbbb\n", false, false},
      {"Prepended", "short\n", "new\nshort\n", false, false},
      {"GrownButOldEndChanged", big, old_tail_changed, false, false},
      {"BigHeadChanged", big, "#" + big.substr(1), true, false},
  };
  for (const Case& c : cases) {
    const std::string doc = Write(std::string(c.name) + ".txt", c.before);
    Keep(doc, {42, {{'m', 3}}});
    if (c.by_rename) {
      const std::string other = Write("other.tmp", c.after);
      ASSERT_EQ(rename(other.c_str(), doc.c_str()), 0);
    } else {
      Write(std::string(c.name) + ".txt", c.after);
    }
    const std::optional<Place> got = Recall(doc);
    EXPECT_EQ(got.has_value(), c.kept) << c.name;
    if (got) {
      EXPECT_EQ(*got, (Place{42, {{'m', 3}}})) << c.name;
    }
  }
}

// Standard input, a pipe, a device or a folder has no identity: it is never
// remembered.
TEST_F(PlacesTest, NothingForStandardInputOrSpecialFiles) {
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  for (const std::string& path :
       {std::string("-"), std::string(""), dir_ + "/fifo", std::string("/dev/null"), dir_,
        dir_ + "/missing", Write("empty", "")}) {
    EXPECT_FALSE(reader::IdentifyDocument(path).has_value()) << path;
  }
}

// The most recent first, at most 500; the oldest go, and one kept again
// moves to the front; a place at the top with no marks is forgotten.
TEST_F(PlacesTest, BoundedMostRecentFirst) {
  std::vector<std::string> docs;
  for (int i = 0; i < 505; ++i) docs.push_back(Write("d" + std::to_string(i), std::to_string(i)));
  for (int i = 0; i < 505; ++i) {
    Keep(docs[i], {static_cast<uint64_t>(i + 1), {}});
    if (i == 450) Keep(docs[0], {1000, {}});  // the first, kept again
  }
  const std::vector<PlaceRecord> records = PlaceStore(state_).Records();
  ASSERT_EQ(records.size(), reader::kRememberedDocuments);
  EXPECT_EQ(records.front().document.path, docs[504]);
  EXPECT_EQ(records.back().document.path, docs[6]);
  EXPECT_EQ(Recall(docs[0]), (Place{1000, {}}));
  EXPECT_FALSE(Recall(docs[1]).has_value());
  EXPECT_FALSE(Recall(docs[5]).has_value());
  EXPECT_EQ(Recall(docs[6]), (Place{7, {}}));

  Keep(docs[504], {0, {}});
  EXPECT_FALSE(Recall(docs[504]).has_value());
  EXPECT_EQ(PlaceStore(state_).Records().size(), reader::kRememberedDocuments - 1);
  Keep(docs[503], {0, {{'a', 0}}});  // a mark alone keeps it
  EXPECT_EQ(Recall(docs[503]), (Place{0, {{'a', 0}}}));
}

// Names with newlines, tabs, backslashes and escape bytes are stored
// escaped: the state file holds no control byte but the line ends.
TEST_F(PlacesTest, ControlBytesInNamesStoredEscaped) {
  const std::vector<std::string> names = {"new\nline", "tab\there", "back\\slash\\x41",
                                          "esc\x1b[31m", "caf\xc3\xa9 space", "del\x7f"};
  for (const std::string& name : names) Keep(Write(name, name), {9, {}});
  for (const std::string& name : names) EXPECT_EQ(Recall(dir_ + "/" + name), (Place{9, {}})) << name;
  const std::string text = ReadAll(state_);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + static_cast<long>(names.size()));
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    EXPECT_TRUE(ch == '\n' || ch == '\t' || (b >= 0x20 && b != 0x7f)) << static_cast<int>(b);
  }
  EXPECT_THAT(text, HasSubstr("/new\\x0aline\t"));
  EXPECT_THAT(text, HasSubstr("/back\\x5cslash\\x5cx41\t"));
}

// A damaged or hostile state file: every line that does not read is
// dropped, the others kept (and written back alone); never a crash.
TEST(PlacesParse, DamagedLinesDropped) {
  const std::string good = "/doc\t10\t00000000000000aa\t00000000000000BB\t5\ta=1,b=2\n";
  const std::vector<std::string> bad = {
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t5\n",            // a field missing
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t5\t-\textra\n",  // one too many
      "doc2\t10\t00000000000000aa\t00000000000000bb\t5\t-\n",          // relative
      "\t10\t00000000000000aa\t00000000000000bb\t5\t-\n",              // no path
      "/doc2\t-10\t00000000000000aa\t00000000000000bb\t5\t-\n",
      "/doc2\t+10\t00000000000000aa\t00000000000000bb\t5\t-\n",
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t18446744073709551616\t-\n",
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t99999999999999999999999\t-\n",
      "/doc2\t10\t0aa\t00000000000000bb\t5\t-\n",
      "/doc2\t10\t00000000000000ag\t00000000000000bb\t5\t-\n",
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t5\t1=3\n",
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t5\ta=3,a=4\n",
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t5\ta=3,\n",
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t5\ta=\n",
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t5\t\n",
      "/doc2\t10\t00000000000000aa\t00000000000000bb\t5\t-\r\n",
      "/d\\x0\t10\t00000000000000aa\t00000000000000bb\t5\t-\n",
      "/d\\x00z\t10\t00000000000000aa\t00000000000000bb\t5\t-\n",
      "/d\\q\t10\t00000000000000aa\t00000000000000bb\t5\t-\n",
      "/d\\\t10\t00000000000000aa\t00000000000000bb\t5\t-\n",
      "/d\x1b\t10\t00000000000000aa\t00000000000000bb\t5\t-\n",
      "/" + std::string(5000, 'p') + "\t10\t00000000000000aa\t00000000000000bb\t5\t-\n",
      std::string("\0\0\0\xff\xfe garbage\n", 14),
      "\n",
      "/doc\t10\t00000000000000aa\t00000000000000bb\t6\t-\n",  // the same path again
  };
  std::string text = good;
  for (const std::string& line : bad) text += line;
  text += "/last\t3\t0000000000000001\t0000000000000002\t4\t-";  // no line end
  const std::vector<PlaceRecord> records = reader::ParsePlaces(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (PlaceRecord{{"/doc", 10, 0xaa, 0xbb}, {5, {{'a', 1}, {'b', 2}}}}));
  EXPECT_EQ(records[1], (PlaceRecord{{"/last", 3, 1, 2}, {4, {}}}));
  EXPECT_EQ(reader::ParsePlaces(reader::FormatPlaces(records)), records);
  // Each bad line alone gives nothing.
  for (const std::string& line : bad) {
    if (line.rfind("/doc\t", 0) != 0) {
      EXPECT_TRUE(reader::ParsePlaces(line).empty()) << line;
    }
  }
}

TEST_F(PlacesTest, DamagedFileRewrittenWithWhatReads) {
  const std::string doc = Write("doc.txt", "text\n");
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/state/quire' && chmod 700 '" + dir_ +
                         "/state' '" + dir_ + "/state/quire'").c_str()),
            0);
  std::string hostile = "# quire places 1\n/other\t1\t0000000000000001\t0000000000000002\t3\t-\n";
  for (int i = 0; i < 2000; ++i) hostile += static_cast<char>((i * 37) % 256);
  hostile += "\n" + std::string(100000, 'x') + "\n";
  Write("state/quire/places", hostile);
  Keep(doc, {2, {}});
  const std::vector<PlaceRecord> records = PlaceStore(state_).Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].document.path, doc);
  EXPECT_EQ(records[1].document.path, "/other");
  EXPECT_EQ(ReadAll(state_), reader::FormatPlaces(records));
}

// A symbolic link planted at the state file's name is replaced, never
// written through, and never read as the state file.
TEST_F(PlacesTest, PlantedLinkNeverFollowed) {
  const std::string doc = Write("doc.txt", "text\n");
  Keep(doc, {3, {}});
  const std::string victim = Write("victim", reader::FormatPlaces({{Id(doc), {99, {}}}}));
  ASSERT_EQ(unlink(state_.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), state_.c_str()), 0);
  EXPECT_FALSE(Recall(doc).has_value());  // the link's target is not read
  Keep(doc, {4, {}});
  EXPECT_EQ(ReadAll(victim), reader::FormatPlaces({{Id(doc), {99, {}}}}));
  struct stat st {};
  ASSERT_EQ(lstat(state_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Recall(doc), (Place{4, {}}));
}

// A FIFO planted there neither blocks the reading nor survives the write.
TEST_F(PlacesTest, PlantedFifoNeitherBlocksNorStays) {
  const std::string doc = Write("doc.txt", "text\n");
  Keep(doc, {3, {}});
  ASSERT_EQ(unlink(state_.c_str()), 0);
  ASSERT_EQ(mkfifo(state_.c_str(), 0600), 0);
  EXPECT_FALSE(Recall(doc).has_value());
  Keep(doc, {5, {}});
  EXPECT_EQ(Recall(doc), (Place{5, {}}));
}

// The folder must be a folder of the user's that no one else may write, and
// is never reached through a link.
TEST_F(PlacesTest, FolderChecked) {
  const std::string doc = Write("doc.txt", "text\n");
  const std::string folder = dir_ + "/state/quire";
  std::string error;
  // A link in the folder's place, to a folder that would otherwise do.
  ASSERT_EQ(std::system(("mkdir -m 700 '" + dir_ + "/elsewhere' '" + dir_ + "/state'").c_str()), 0);
  ASSERT_EQ(symlink((dir_ + "/elsewhere").c_str(), folder.c_str()), 0);
  EXPECT_FALSE(PlaceStore(state_).Remember(Id(doc), {1, {}}, &error));
  EXPECT_EQ(error, "cannot keep the place in " + state_ + ": the folder " + folder + " is not a folder");
  EXPECT_EQ(access((dir_ + "/elsewhere/places").c_str(), F_OK), -1);
  ASSERT_EQ(unlink(folder.c_str()), 0);

  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  EXPECT_FALSE(PlaceStore(state_).Remember(Id(doc), {1, {}}, &error));
  EXPECT_EQ(error, "cannot keep the place in " + state_ + ": the folder " + folder +
                       " may be written by others");
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);  // readable by others is allowed
  EXPECT_TRUE(PlaceStore(state_).Remember(Id(doc), {1, {}}, &error)) << error;

  if (geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
  ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
  EXPECT_FALSE(PlaceStore(state_).Remember(Id(doc), {2, {}}, &error));
  EXPECT_EQ(error, "cannot keep the place in " + state_ + ": the folder " + folder +
                       " belongs to another user");
  EXPECT_FALSE(Recall(doc).has_value());  // and it is not read either
}

TEST_F(PlacesTest, NoStateFolderKnown) {
  std::string error;
  EXPECT_FALSE(PlaceStore("").Remember(Id(Write("doc", "x")), {1, {}}, &error));
  EXPECT_THAT(error, HasSubstr("neither XDG_STATE_HOME nor HOME"));
  EXPECT_FALSE(PlaceStore("").Recall(Id(Write("doc", "x"))).has_value());
  // A relative state file would land wherever the reader was started.
  EXPECT_FALSE(PlaceStore("quire/places").Remember(Id(Write("doc", "x")), {1, {}}, &error));
  EXPECT_EQ(access("quire", F_OK), -1);
}

// Readers that end at the same moment each keep their place, and the file
// stays whole.
TEST_F(PlacesTest, ReadersEndingAtOnceKeepEveryPlace) {
  constexpr int kReaders = 24;
  std::vector<std::string> docs;
  for (int i = 0; i < kReaders; ++i) docs.push_back(Write("d" + std::to_string(i), std::to_string(i)));
  Keep(docs[0], {1, {}});  // the folder exists before they race
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kReaders; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char byte;
      (void)read(gate[0], &byte, 1);  // all start when the gate closes
      std::string error;
      const std::optional<DocumentIdentity> id = reader::IdentifyDocument(docs[i]);
      const bool ok = id && PlaceStore(state_).Remember(*id, {100u + i, {{'x', 1u + i}}}, &error);
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kReaders; ++i) {
    EXPECT_EQ(Recall(docs[i]), (Place{100u + i, {{'x', 1u + i}}})) << i;
  }
  EXPECT_EQ(PlaceStore(state_).Records().size(), static_cast<size_t>(kReaders));
  // No temporary file is left behind.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir_ + "/state/quire' | tr '\\n' ' ')\" = 'places places.lock '").c_str()), 0);
}

}  // namespace
}  // namespace quire::testing
