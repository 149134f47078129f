// Writes a complete manuscript image from a description: record, slots, fragment table.
#include "bind/image_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bind/compressor.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

namespace field = store::field;

// Builds an image in memory from a description whose lines are already in their stored form: the
// writer copies text, fragments and compression flag as given and compresses nothing itself.
// CheckDescription runs first, so the Put helpers can write without bounds checks of their own.
// WriteImage then fills the buffer, packs the lines into slots while noting their offsets and each
// slot's last line, and finally writes the record fields and the fragment table. The fills must
// come before all other writes, since they would erase them.
static_assert(kMaxFragment <= store::kFragmentMax,
              "the compressor's fragments fit an entry of the fragment table");

// What the authoring tool leaves in every byte without meaning.
constexpr uint8_t kRecordFill = 73;
constexpr uint8_t kSlotFill = 32;

// Stores the low byte first: 300, which is 0x012C, becomes 2C 01.
void Put16(std::vector<uint8_t>& image, size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A length byte and the characters; the rest of the entry keeps its fill.
void PutString(std::vector<uint8_t>& image, size_t at, std::string_view text) {
  // Nothing here checks the length; the text must already have been held to its entry by
  // CheckDescription, or the copy would run into the next entry.
  image[at] = static_cast<uint8_t>(text.size());
  std::memcpy(image.data() + at + 1, text.data(), text.size());
}

// A table of strings and the count byte before it.
void PutStrings(std::vector<uint8_t>& image, const store::Field& count, const store::Field& table,
                const std::vector<std::string>& list) {
  // Table entries are numbered from 1, so list[0] goes to Entry(1).
  image[count.at] = static_cast<uint8_t>(list.size());
  for (size_t k = 0; k < list.size(); ++k)
    PutString(image, table.Entry(static_cast<int>(k + 1)), list[k]);
}

// Always returns false, so a check can report and leave in one statement. The error pointer may be
// null, in which case the message is dropped.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Checks a list of strings against the count and length of its table.
bool CheckStrings(const std::vector<std::string>& list, const store::Field& table,
                  const char* what, std::string* error) {
  const int max_count = table.count;
  const int max_length = table.MaxLength();
  if (static_cast<int>(list.size()) > max_count)
    return Fail(error, std::string("too many ") + what + ": " + std::to_string(list.size()) +
                           ", at most " + std::to_string(max_count));
  for (size_t i = 0; i < list.size(); ++i)
    if (static_cast<int>(list[i].size()) > max_length)
      return Fail(error, std::string(what) + " " + std::to_string(i + 1) + " has " +
                             std::to_string(list[i].size()) + " characters, at most " +
                             std::to_string(max_length));
  return true;
}

// Stops at the first fault, before WriteImage allocates anything. Messages count lines and list
// entries from 1, as the image does.
bool CheckDescription(const ImageDescription& d, std::string* error) {
  if (d.lines.size() > static_cast<size_t>(field::kLineIndex.count))
    return Fail(error, "too many lines: " + std::to_string(d.lines.size()) + ", at most " +
                           std::to_string(field::kLineIndex.count));
  if (d.title.size() > static_cast<size_t>(field::kManuscriptTitle.MaxLength()))
    return Fail(error, "the title has " + std::to_string(d.title.size()) +
                           " characters, at most " +
                           std::to_string(field::kManuscriptTitle.MaxLength()));
  if (!CheckStrings(d.headings, field::kMenuHeadings, "menu heading", error) ||
      !CheckStrings(d.menu_titles, field::kMenuTitles, "menu title", error) ||
      !CheckStrings(d.info_lines, field::kInfoLines, "info line", error))
    return false;
  if (d.sections.size() > static_cast<size_t>(field::kSectionTable.count))
    return Fail(error, "too many sections: " + std::to_string(d.sections.size()) +
                           ", at most " + std::to_string(field::kSectionTable.count));
  // A carriage return ends a stored line, so one inside the text would make a reader stop there
  // and lose the rest.
  for (size_t i = 0; i < d.lines.size(); ++i)
    if (d.lines[i].find(static_cast<char>(store::kCarriageReturn)) != std::string::npos)
      return Fail(error, "line " + std::to_string(i + 1) + " holds a carriage return");
  for (size_t i = 0; i < d.fragments.size(); ++i)
    if (d.fragments[i].size() > static_cast<size_t>(store::kFragmentMax))
      return Fail(error, "the fragment of code " + std::to_string(store::kFirstFragmentCode + i) +
                             " has " + std::to_string(d.fragments[i].size()) +
                             " characters, at most " + std::to_string(store::kFragmentMax));
  if (d.chunk_starts.size() > static_cast<size_t>(store::kSlotCount - 1))
    return Fail(error, "too many chunk starts: " + std::to_string(d.chunk_starts.size()) +
                           ", at most " + std::to_string(store::kSlotCount - 1));
  uint16_t previous = 1;
  for (uint16_t start : d.chunk_starts) {
    if (start <= previous || start > d.lines.size())
      return Fail(error, "bad chunk start " + std::to_string(start) +
                             ": chunk starts must rise and lie in 2 to the line count");
    previous = start;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> WriteImage(const ImageDescription& d, std::string* error) {
  if (!CheckDescription(d, error)) return {};

  // Everything gets the slot fill, then the record and the fragment table are overwritten with
  // their own. Zeros in the fragment table give each unused code a length byte of 0, an empty
  // fragment.
  std::vector<uint8_t> image(store::kImageSize, kSlotFill);
  std::fill_n(image.begin(), store::kRecordSize, kRecordFill);
  std::fill_n(image.begin() + static_cast<ptrdiff_t>(store::kFragmentTableAt),
              store::kFragmentTableSize, uint8_t{0});

  // Lines go into the slots in order; a line and its carriage return move
  // to the next slot when they do not fit, or when a forced start says so.
  const uint16_t total = static_cast<uint16_t>(d.lines.size());
  // Element k - 1 holds the number of the last line in slot k.
  std::array<uint16_t, store::kSlotCount> last_line{};
  int slot = 1;
  size_t used = 0;
  size_t next_forced = 0;
  for (uint16_t n = 1; n <= total; ++n) {
    const std::string& line = d.lines[n - 1];
    const size_t need = line.size() + 1;
    const bool forced = next_forced < d.chunk_starts.size() && d.chunk_starts[next_forced] == n;
    if (forced) ++next_forced;
    // A line that fills the slot exactly, carriage return included, still stays in it.
    if (forced || used + need > store::kSlotSize) {
      if (!forced && used == 0) {
        if (error)
          *error = "line " + std::to_string(n) + " has " + std::to_string(line.size()) +
                   " bytes and cannot fit in one slot";
        return {};
      }
      last_line[static_cast<size_t>(slot - 1)] = static_cast<uint16_t>(n - 1);
      ++slot;
      used = 0;
      // Tested before the slot number is used for an address, so a slot past the last is never
      // written.
      if (slot > store::kSlotCount || need > store::kSlotSize) {
        if (error)
          *error = "the text does not fit in the six slots: line " + std::to_string(n) +
                   " finds no room";
        return {};
      }
    }
    const size_t at = store::SlotAt(slot) + used;
    std::memcpy(image.data() + at, line.data(), line.size());
    image[at + line.size()] = store::kCarriageReturn;
    // The index holds the offset within the slot, not within the image, so a reader must first
    // find the line's chunk, as the dumper does.
    Put16(image, field::kLineIndex.Entry(n), static_cast<uint16_t>(used));
    used += need;
  }
  // The chunk in use and every unused one after it end at the last line.
  for (int k = slot; k <= store::kSlotCount; ++k) last_line[static_cast<size_t>(k - 1)] = total;
  // With 900 lines and slots 1 and 2 ending at 400 and 700, the six entries are 400, 700, 900,
  // 900, 900, 900. With no lines they are all 0.
  for (int k = 1; k <= store::kSlotCount; ++k)
    Put16(image, field::kChunkLastLine.Entry(k), last_line[static_cast<size_t>(k - 1)]);

  image[field::kReserved0.at] = store::kReserved0Value;
  Put16(image, field::kReserved2468.at, store::kReserved2468Value);
  image[field::kLeftMargin.at] = d.left_margin;
  image[field::kDefaultScheme.at] = d.default_scheme;
  PutString(image, field::kManuscriptTitle.at, d.title);
  PutStrings(image, field::kMenuHeadingCount, field::kMenuHeadings, d.headings);
  image[field::kMenuColourSet.at] = d.menu_colour_set;
  PutStrings(image, field::kMenuTitleCount, field::kMenuTitles, d.menu_titles);
  Put16(image, field::kTotalLines.at, total);
  image[field::kSectionCount.at] = static_cast<uint8_t>(d.sections.size());
  for (size_t k = 0; k < d.sections.size(); ++k)
    Put16(image, field::kSectionTable.Entry(static_cast<int>(k + 1)), d.sections[k]);
  image[field::kCompressionFlag.at] = d.compression_flag;
  PutStrings(image, field::kInfoLineCount, field::kInfoLines, d.info_lines);
  image[field::kOutputPermission.at] = d.output_permission;

  // The position in the list decides the code: element 0 belongs to kFirstFragmentCode, the next
  // to the code after it. An empty fragment therefore keeps its place and is skipped, its entry
  // being zero already.
  for (size_t i = 0; i < d.fragments.size(); ++i)
    if (!d.fragments[i].empty())
      PutString(image,
                store::kFragmentTableAt +
                    store::FragmentEntryAt(static_cast<uint8_t>(store::kFirstFragmentCode + i)),
                d.fragments[i]);
  return image;
}

}  // namespace quire::bind
