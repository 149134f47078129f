// Tests of the image layout as one description: the tiling check that holds
// the record and the trailer together, and a record with every table full and
// every string at its longest, which the writer, the store, the check and the
// dump must all place in the same bytes.
#include "store/image_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/check.h"
#include "bind/dump.h"
#include "bind/image_writer.h"
#include "store/manuscript.h"
#include "store/open_image.h"

namespace quire::testing {
namespace {

using store::Field;

// The header's static_asserts rest on Tiles: it must refuse every way a list
// of fields can fail to cover a range.
TEST(ImageLayout, TilesRefusesGapsOverlapsAndWrongEnds) {
  struct Case {
    const char* what;
    std::vector<Field> fields;
    size_t end;
    bool tiles;
  };
  const Case cases[] = {
      {"exact", {store::OneByte(0), store::Strings(1, 3, 2), store::Words(9, 2)}, 13, true},
      {"gap", {store::OneByte(0), store::Words(2)}, 4, false},
      {"overlap", {store::Strings(0, 40, 2), store::OneByte(81)}, 83, false},
      {"out of order", {store::OneByte(1), store::OneByte(0)}, 2, false},
      {"short of the end", {store::OneByte(0), store::OneByte(1)}, 3, false},
      {"past the end", {store::Words(0, 3)}, 5, false},
      {"none", {}, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(store::Tiles(c.fields, 0, c.end), c.tiles) << c.what;
}

// Distinct text of exactly `length` characters for entry k of a table.
std::string Filled(char tag, int k, int length) {
  std::string text = std::string(1, tag) + std::to_string(k) + ":";
  for (int i = 0; static_cast<int>(text.size()) < length; ++i)
    text += static_cast<char>('a' + (k + i) % 26);
  text.resize(static_cast<size_t>(length));
  return text;
}

// Every table at its count and every string at its longest: a neighbour that
// ran into the next field, or a stride the writer and a reader disagree on,
// shows as an entry that does not come back.
TEST(ImageLayout, AFullRecordComesBackEntryByEntry) {
  namespace field = store::field;
  bind::ImageDescription d;
  d.title = Filled('T', 1, field::kManuscriptTitle.MaxLength());
  for (int k = 1; k <= field::kMenuHeadings.count; ++k)
    d.headings.push_back(Filled('H', k, field::kMenuHeadings.MaxLength()));
  for (int k = 1; k <= field::kMenuTitles.count; ++k)
    d.menu_titles.push_back(Filled('M', k, field::kMenuTitles.MaxLength()));
  for (int k = 1; k <= field::kInfoLines.count; ++k)
    d.info_lines.push_back(Filled('I', k, field::kInfoLines.MaxLength()));
  const int sections = field::kSectionTable.count;
  for (int k = 1; k <= sections; ++k) d.sections.push_back(static_cast<uint16_t>(2 * k - 1));
  for (int n = 1; n <= 2 * sections; ++n) d.lines.push_back(Filled('L', n, n % 60));
  d.chunk_starts = {50, 100, 150, 200, 250};
  d.left_margin = store::kMaxLeftMargin;
  d.default_scheme = store::kSchemeCount - 1;
  d.menu_colour_set = 3;
  d.compression_flag = 1;
  d.output_permission = 3;
  for (int c = store::kFirstFragmentCode; c <= store::kLastFragmentCode; ++c)
    d.fragments[static_cast<size_t>(c - store::kFirstFragmentCode)] =
        Filled('F', c, store::kFragmentMax);
  d.lines.back() = std::string(1, static_cast<char>(store::kLastFragmentCode));

  OpenImage im(d);
  const store::ManuscriptStore& s = im.store;
  EXPECT_EQ(store::ManuscriptTitle(s), d.title);
  ASSERT_EQ(store::MenuHeadingCount(s), field::kMenuHeadings.count);
  for (int k = 1; k <= field::kMenuHeadings.count; ++k)
    EXPECT_EQ(store::MenuHeading(s, k), d.headings[k - 1]) << k;
  ASSERT_EQ(store::MenuTitleCount(s), field::kMenuTitles.count);
  for (int k = 1; k <= field::kMenuTitles.count; ++k)
    EXPECT_EQ(store::MenuTitle(s, k), d.menu_titles[k - 1]) << k;
  ASSERT_EQ(store::InfoLineCount(s), field::kInfoLines.count);
  for (int k = 1; k <= field::kInfoLines.count; ++k)
    EXPECT_EQ(store::InfoLine(s, k), d.info_lines[k - 1]) << k;
  ASSERT_EQ(store::SectionCount(s), sections);
  for (int k = 1; k <= sections; ++k) EXPECT_EQ(store::SectionTable(s, k), d.sections[k - 1]) << k;
  for (int k = 1; k < store::kSlotCount; ++k)
    EXPECT_EQ(store::ChunkLastLine(s, k), d.chunk_starts[k - 1] - 1) << k;
  EXPECT_EQ(store::ChunkLastLine(s, store::kSlotCount), d.lines.size());
  EXPECT_EQ(store::TotalLines(s), d.lines.size());
  for (uint16_t n = 1; n < d.lines.size(); ++n) EXPECT_EQ(im.Located(n), d.lines[n - 1]) << n;
  EXPECT_EQ(store::LeftMargin(s), store::kMaxLeftMargin);
  EXPECT_EQ(store::DefaultScheme(s), store::kSchemeCount - 1);
  EXPECT_EQ(store::MenuColourSet(s), 3);
  EXPECT_EQ(store::CompressionFlag(s), 1);
  EXPECT_EQ(store::OutputPermission(s), 3);
  for (int c = store::kFirstFragmentCode; c <= store::kLastFragmentCode; ++c)
    EXPECT_EQ(store::Fragment(s, static_cast<uint8_t>(c)),
              d.fragments[static_cast<size_t>(c - store::kFirstFragmentCode)])
        << c;
  // The last line is the last fragment code alone: the decoder reaches the
  // table's last entry.
  EXPECT_EQ(im.Decoded(static_cast<uint16_t>(d.lines.size()), store::DecodeMode::kOutput),
            d.fragments.back());

  // The check reads the same fields and finds nothing wrong, and the dump
  // names no field it could not say.
  EXPECT_EQ(bind::CheckImage(im.bytes), std::vector<std::string>{});
  std::vector<std::string> warnings;
  EXPECT_FALSE(bind::DumpImage(im.bytes, &warnings).empty());
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace quire::testing
