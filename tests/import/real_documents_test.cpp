// Documents that Debian packages install open with every character intact:
// Markdown under /usr/share/doc keeps every character that is not ASCII (the
// ones the described image lost) in order and most of the rest, manual
// pages formatted by man read back as man's own plain output, and plain text
// files read back byte for byte. Skipped where the machine has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "import/document_import.h"

namespace quire::import {
namespace {

namespace fs = std::filesystem;

DocumentImport Open(const std::string& bytes, Format format, const std::string& name) {
  DocumentImportOptions options;
  options.format = format;
  return ImportDocument(
      name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), options);
}

std::string Joined(const DocumentImport& d, const char* between) {
  std::string out;
  for (const store::DocumentLine& l : d.document->document().lines) {
    out += l.text;
    out += between;
  }
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The output of a shell command, or empty when it fails.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  return ::pclose(p) == 0 ? out : std::string();
}

// The code points of text that are not ASCII (each as its bytes).
std::vector<std::string> NonAscii(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 1;
    while (i + n < text.size() && (static_cast<uint8_t>(text[i + n]) & 0xC0) == 0x80 && n < 4) ++n;
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// How many of `wanted`, in order, stand in `text`: each is looked for in
// the `window` bytes after the one found before it, so that one piece that
// is missing does not carry the search past the rest.
size_t FoundInOrder(const std::vector<std::string>& wanted, std::string_view text,
                    size_t window = std::string_view::npos) {
  size_t found = 0, at = 0;
  for (const std::string& w : wanted) {
    const size_t p = text.substr(0, window == std::string_view::npos ? text.size()
                                                                      : at + window)
                         .find(w, at);
    if (p == std::string_view::npos) continue;
    ++found;
    at = p + w.size();
  }
  return found;
}

std::vector<fs::path> MarkdownFiles(size_t most) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory("/usr/share/doc", ec)) return files;
  for (auto it = fs::recursive_directory_iterator("/usr/share/doc",
                                                  fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() == ".md" && it->is_regular_file(ec) && it->file_size(ec) < (1u << 20))
      files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  if (files.size() > most) files.resize(most);
  return files;
}

TEST(RealDocuments, MarkdownKeepsEveryCharacterBeyondAscii) {
  const std::vector<fs::path> files = MarkdownFiles(40);
  if (files.empty()) GTEST_SKIP() << "no Markdown under /usr/share/doc";
  size_t wanted_total = 0, found_total = 0, words_total = 0, words_found = 0;
  for (const fs::path& p : files) {
    const std::string source = ReadFile(p);
    const DocumentImport d = Open(source, Format::kMarkdown, p.string());
    ASSERT_TRUE(d.document) << p;
    EXPECT_TRUE(store::DocumentFaults(d.document->document()).empty()) << p;
    const std::string shown = Joined(d, "\n");
    const std::vector<std::string> wanted = NonAscii(source);
    const size_t found = FoundInOrder(wanted, shown);
    EXPECT_EQ(found, wanted.size()) << p << ": characters beyond ASCII lost or out of order";
    wanted_total += wanted.size();
    found_total += found;
    // The words of the source (runs of letters and digits) mostly stand in
    // the text: the targets of images and link references, HTML comments and
    // entities are no text.
    const auto words_of = [](const std::string& text) {
      std::map<std::string, size_t> words;
      std::string word;
      for (const char ch : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
          word += ch;
        } else if (!word.empty()) {
          ++words[word];
          word.clear();
        }
      }
      return words;
    };
    const std::map<std::string, size_t> in_source = words_of(source), in_text = words_of(shown);
    size_t kept = 0, all = 0;
    for (const auto& [w, n] : in_source) {
      const auto it = in_text.find(w);
      kept += std::min(n, it == in_text.end() ? 0 : it->second);
      all += n;
    }
    if (kept * 100 < all * 85) std::printf("%s: %zu of %zu words\n", p.c_str(), kept, all);
    words_total += all;
    words_found += kept;
  }
  std::printf("%zu Markdown files: %zu of %zu characters beyond ASCII in order, %zu of %zu words\n",
              files.size(), found_total, wanted_total, words_found, words_total);
  EXPECT_GE(words_found * 100, words_total * 85);
}

TEST(RealDocuments, ManualPagesReadBackAsManShowsThem) {
  if (Shell("command -v man >/dev/null && echo yes").empty()) GTEST_SKIP() << "no man";
  int tried = 0;
  for (const char* page : {"ls", "man", "apropos", "-L de apropos", "-L ru apropos",
                           "-L ja apropos", "-L fr dpkg"}) {
    const std::string formatted =
        Shell(std::string("MANWIDTH=80 MAN_KEEP_FORMATTING=1 man ") + page + " 2>/dev/null");
    const std::string plain = Shell(std::string("MANWIDTH=80 man ") + page + " 2>/dev/null");
    if (formatted.empty() || plain.empty()) continue;
    ++tried;
    const DocumentImport d = Open(formatted, Format::kManualPage, "standard input");
    ASSERT_TRUE(d.document) << page;
    EXPECT_EQ(Joined(d, "\n"), plain) << page;
    EXPECT_GE(d.document->SectionCount(), 3u) << page;
    const DocumentImport detected = Open(formatted, Format::kPlainText, "x");
    EXPECT_EQ(Joined(detected, "\n"), plain) << page << " as plain text";
  }
  if (tried == 0) GTEST_SKIP() << "no manual page renders here";
  std::printf("%d manual pages read back as man shows them\n", tried);
}

TEST(RealDocuments, PlainTextFilesReadBackByteForByte) {
  int tried = 0;
  for (const char* name : {"/usr/share/doc/libc6/copyright", "/usr/share/doc/dpkg/copyright",
                           "/usr/share/common-licenses/GPL-3", "/etc/services"}) {
    std::error_code ec;
    if (!fs::is_regular_file(name, ec)) continue;
    const std::string source = ReadFile(name);
    if (source.find('\x1b') != std::string::npos || source.find('\b') != std::string::npos ||
        source.find('\f') != std::string::npos || !source.ends_with('\n'))
      continue;
    ++tried;
    const DocumentImport d = Open(source, Format::kPlainText, name);
    EXPECT_EQ(Joined(d, "\n"), source) << name;
  }
  if (tried == 0) GTEST_SKIP() << "no plain text file here";
}

}  // namespace
}  // namespace quire::import
