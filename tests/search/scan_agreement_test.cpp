// The scan against the rule it must keep: over random manuscripts (fragment
// codes, literal lines, tabs, style codes, hidden marks, characters above 127,
// lines longer than the 255 characters a decoded line holds), a search finds
// the first line whose search-mode decoding, upper-cased, holds the key.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "search/recording_run.h"
#include "search/search.h"
#include "store/manuscript.h"

namespace quire::testing {
namespace {

// Letters that meet their own capitals, a blank, a tab, the style codes, the
// hidden mark, an accented letter and a box-drawing byte.
constexpr char kPlain[] = "abAB e\t\x03\x04\x05\x06\x10\x11~\x82\x90\xC4";

std::string RandomFragment(std::mt19937& rng) {
  static constexpr char kChars[] = "abeABE ~\x82";
  std::string f;
  const int n = static_cast<int>(rng() % 6);
  for (int i = 0; i < n; ++i) f.push_back(kChars[rng() % (sizeof kChars - 1)]);
  return f;
}

std::string RandomLine(std::mt19937& rng, bool compressed) {
  std::string line;
  if (compressed && rng() % 6 == 0) line.push_back('\x01');  // a literal line
  // Now and then a line long enough to be cut at 255 characters.
  const int n = static_cast<int>(rng() % 8 == 0 ? 150 + rng() % 100 : rng() % 14);
  for (int i = 0; i < n; ++i) {
    if (rng() % 3 == 0)
      line.push_back(static_cast<char>(127 + rng() % 128));  // a fragment code, or a character
    else
      line.push_back(kPlain[rng() % (sizeof kPlain - 1)]);
  }
  return line;
}

// The first line in 1..total whose decoded, upper-cased text holds key.
uint16_t FirstHolding(store::ManuscriptStore& s, uint16_t total, const std::string& key) {
  for (uint16_t n = 1; n <= total; ++n) {
    store::DecodeLine(s, n, store::DecodeMode::kSearch);
    const PString upper = console::UpperText(s.line_buffer.view());
    if (console::FindText(key, upper.view()) > 0) return n;
  }
  return 0;
}

// A typed text for the search: a piece of some line's decoded text in a
// random mix of cases, or a few random characters that may be nowhere.
std::string RandomText(std::mt19937& rng, store::ManuscriptStore& s, uint16_t total) {
  std::string text;
  if (rng() % 4 == 0) {
    static constexpr char kChars[] = "abe ~\x82\x90";
    const int n = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < n; ++i) text.push_back(kChars[rng() % (sizeof kChars - 1)]);
    return text;
  }
  store::DecodeLine(s, static_cast<uint16_t>(1 + rng() % total), store::DecodeMode::kSearch);
  const std::string_view line = s.line_buffer.view();
  if (line.empty()) return "a";
  const size_t at = rng() % line.size();
  text = std::string(line.substr(at, 1 + rng() % 6));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z' && rng() % 2) c = static_cast<char>(c + 32);
    if (c >= 'a' && c <= 'z' && rng() % 2) c = static_cast<char>(c - 32);
  }
  return text;
}

TEST(ScanAgreement, FindsTheFirstLineWhoseDecodedCapitalsHoldTheKey) {
  std::mt19937 rng(20261223);
  int hits = 0, misses = 0, long_hits = 0;
  for (int manuscript = 0; manuscript < 40; ++manuscript) {
    bind::ImageDescription d;
    d.title = "Scan fixture";
    d.compression_flag = manuscript % 4 == 0 ? 0 : 1;
    for (std::string& f : d.fragments) f = RandomFragment(rng);
    for (int n = 0; n < 70; ++n) d.lines.push_back(RandomLine(rng, d.compression_flag != 0));
    RecordingRun run(d);
    ASSERT_EQ(run.Run(), -1);
    reader::Session& r = *run.reader;
    const uint16_t total = r.viewer.view.TotalLines;
    for (int k = 0; k < 25; ++k) {
      const std::string text = RandomText(rng, r.viewer.store, total);
      const std::string key = console::UpperText(text).str();
      const uint16_t want = FirstHolding(r.viewer.store, total, key);
      SCOPED_TRACE("manuscript " + std::to_string(manuscript) + ", key \"" + key + "\"");
      run.Continue([&] {
        r.search.SearchText = PString(text);
        r.search.SearchKey = PString(key);
        r.search.range = {1, total};
        r.search.LastFoundLine = 0;
        r.search.RepeatSearch = true;
        search::RunSearch(r.viewer, r.search);
        r.search.RepeatSearch = false;
      });
      ASSERT_EQ(r.search.LastFoundLine, want);
      if (want == 0) {
        ++misses;
      } else {
        ++hits;
        store::DecodeLine(r.viewer.store, want, store::DecodeMode::kSearch);
        long_hits += r.viewer.store.line_buffer.size() == PString::kCapacity;
      }
    }
  }
  // The random cases reach both outcomes, and lines cut at 255 characters.
  EXPECT_GT(hits, 200);
  EXPECT_GT(misses, 25);
  EXPECT_GT(long_hits, 5);
}

}  // namespace
}  // namespace quire::testing
