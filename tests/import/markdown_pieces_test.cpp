// A Markdown document fed to its parser in pieces, as the whole of a long
// document is imported beside the reader: the result is the one of the text
// fed at once, byte for byte (pieces cutting lines, CR LF pairs and UTF-8
// characters), the progress reaches its total, and a cancel stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "import/document_import.h"
#include "import/markdown_blocks.h"

namespace quire::import {
namespace {

namespace fs = std::filesystem;

DocumentImport Import(const std::string& text, const ImportControl& control = {}) {
  DocumentImportOptions options;
  options.format = Format::kMarkdown;
  options.control = control;
  return ImportDocument("doc.md",
                        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                        options);
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Documents with what a cut between pieces could break: CR LF line ends,
// characters of several bytes, tables, fences, lists, footnotes, a front
// matter, and link definitions at the end used near the start; then the
// repository's own Markdown.
std::vector<std::pair<std::string, std::string>> Documents() {
  std::vector<std::pair<std::string, std::string>> docs;
  std::string mixed =
      "---\r\ntitle: Pieces\r\n---\r\n# Grüße [home][h]\r\n\r\nA paragraph with *emphasis*, "
      "`code`, ~~struck~~ and a footnote[^1]. Ωμέγα 漢字 🙂\r\n\r\n"
      "| a | b |\r\n|---|:-:|\r\n| ä | ü |\r\n\r\n```c\r\nint x;\r\n```\r\n\r\n"
      "- [x] done\n- [ ] open\n  1. nested\n  2. more\n\n> quoted\n> text\n\n"
      "<div>\n\nhtml block\n\n</div>\n\nhttps://example.org autolinked\n\n";
  for (int i = 0; i < 300; ++i)
    mixed += "Line " + std::to_string(i) + " of prose with [a link][h] and naïve café text.\r\n";
  mixed += "\n[^1]: The note.\n\n[h]: https://example.com/home \"Home\"\n";
  docs.emplace_back("mixed", mixed);
  const char* root = std::getenv("QUIRE_SOURCE_DIR");
  if (root != nullptr) {
    for (const char* name : {"README.md", "src/README.md", "fuzz/corpus/import/markdown.md",
                             "fuzz/corpus/import/deep-lists.md",
                             "fuzz/corpus/import/table-and-long-lines.md"}) {
      const fs::path p = fs::path(root) / name;
      if (fs::exists(p)) docs.emplace_back(name, ReadFile(p));
    }
  }
  return docs;
}

TEST(MarkdownPieces, FedInPiecesTheResultIsTheSameAsFedAtOnce) {
  const auto docs = Documents();
  ASSERT_GE(docs.size(), 3u) << "QUIRE_SOURCE_DIR names the repository";
  for (const auto& [name, text] : docs) {
    const DocumentImport once = Import(text);
    ASSERT_NE(once.document, nullptr) << name;
    const store::Document& a = once.document->document();
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4093}}) {
      SCOPED_TRACE(name + " in pieces of " + std::to_string(piece));
      std::atomic<uint64_t> done{0}, total{0};
      std::atomic<bool> cancel{false};
      ImportControl control{&done, &total, &cancel};
      control.piece_bytes = piece;
      control.stop_inside_from = piece == 1 ? SIZE_MAX : 0;  // with its arena, and without
      const DocumentImport pieces = Import(text, control);
      ASSERT_NE(pieces.document, nullptr);
      const store::Document& b = pieces.document->document();
      EXPECT_EQ(b.lines, a.lines);
      EXPECT_EQ(pieces.source_lines, once.source_lines);
      EXPECT_TRUE(b == a) << "the sections, links, title or info lines differ";
      EXPECT_GT(total.load(), 0u);
      EXPECT_EQ(done.load(), total.load()) << "the progress reaches its total";
    }
  }
}

TEST(MarkdownPieces, ACancelStopsTheImport) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "Paragraph " + std::to_string(i) + " with *some* words in it.\n\n";
  std::atomic<uint64_t> done{0}, total{0};
  std::atomic<bool> cancel{true};
  ImportControl control{&done, &total, &cancel};
  // Cancelled before it starts: nothing is fed.
  DocumentImport stopped = Import(text, control);
  EXPECT_EQ(stopped.document, nullptr);
  EXPECT_EQ(stopped.error, "stopped");
  EXPECT_EQ(done.load(), 0u);
  // Cancelled once the feed has begun: it ends before its total.
  cancel = false;
  done = 0;
  control.piece_bytes = 16;
  std::thread watcher([&] {
    while (done.load() == 0) std::this_thread::yield();
    cancel = true;
  });
  stopped = Import(text, control);
  watcher.join();
  EXPECT_EQ(stopped.document, nullptr);
  EXPECT_EQ(stopped.error, "stopped");
  EXPECT_LT(done.load(), total.load());
}

// The parser's last step (the inline parse of the whole tree) runs in one
// call; a cancel seen inside it ends the import there, before the tree is
// read (the progress stays where the feed left it), with everything the
// parser held freed (the sanitizer run checks that).
TEST(MarkdownPieces, ACancelInsideTheParsersLastStepStopsIt) {
  std::string text;
  for (int i = 0; i < 15000; ++i)
    text += "Paragraph " + std::to_string(i) +
            " with *some*, **strong** and `coded` words, [a link](http://x.org/" +
            std::to_string(i) + ") and _more_ of them.\n\n";
  const uint64_t fed = text.size() * kFeedWeight;
  std::atomic<uint64_t> done{0}, total{0};
  std::atomic<bool> cancel{false};
  ImportControl control{&done, &total, &cancel};
  control.stop_inside_from = 0;
  std::thread watcher([&] {
    while (done.load() < fed) std::this_thread::yield();
    cancel = true;
  });
  const DocumentImport stopped = Import(text, control);
  watcher.join();
  EXPECT_EQ(stopped.document, nullptr);
  EXPECT_EQ(stopped.error, "stopped");
  EXPECT_EQ(done.load(), fed) << "stopped inside the last step, before the tree was read";
  // The same text imported to its end afterwards is whole.
  cancel = false;
  const DocumentImport whole = Import(text, control);
  ASSERT_NE(whole.document, nullptr);
  EXPECT_EQ(done.load(), total.load());
}

// Parses on two threads at once (a first part shown while another
// document's whole is read) read the same as one alone: the parser's
// tables of special characters, shared by the whole process, are set and
// cleared by each of its steps.
TEST(MarkdownPieces, ParsesOnTwoThreadsReadAsOneAlone) {
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += "Some ~~struck~~ words, www.example.org/" + std::to_string(i) +
            " and | a | b |\n\n| x | y |\n|---|---|\n| ~~c~~ | d |\n\n";
  const DocumentImport alone = Import(text);
  ASSERT_NE(alone.document, nullptr);
  const store::Document& want = alone.document->document();
  std::atomic<int> differ{0};
  auto parse = [&] {
    for (int k = 0; k < 20; ++k) {
      std::atomic<uint64_t> done{0}, total{0};
      std::atomic<bool> cancel{false};
      ImportControl control{&done, &total, &cancel};
      control.piece_bytes = 1024;
      const DocumentImport got = Import(text, control);
      if (got.document == nullptr || !(got.document->document() == want)) ++differ;
    }
  };
  std::thread other(parse);
  parse();
  other.join();
  EXPECT_EQ(differ.load(), 0);
}

}  // namespace
}  // namespace quire::import
