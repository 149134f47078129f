// The line decoder: one stored line into plain text in the shared line buffer, in one pass.
#include "store/manuscript.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quire::store {
namespace {

// What the decoder does with each stored byte.
enum ByteAction : uint8_t { kCopy, kTabBlanks, kExpand, kDrop, kEnd };

// One table per combination of "fragment codes in force" and mode, so the
// loop classifies a byte by a single lookup.
constexpr std::array<ByteAction, 256> MakeActions(bool fragments, DecodeMode mode) {
  std::array<ByteAction, 256> actions{};
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    ByteAction action = kCopy;
    if (byte == kCarriageReturn)
      action = kEnd;
    else if (byte == kTab)
      action = kTabBlanks;
    else if (fragments && byte >= kFirstFragmentCode && byte <= kLastFragmentCode)
      action = kExpand;
    else if (mode == DecodeMode::kSearch && IsStyleCode(byte))
      action = kDrop;
    actions[static_cast<size_t>(b)] = action;
  }
  return actions;
}

constexpr std::array<std::array<ByteAction, 256>, 4> kActions = {
    MakeActions(false, DecodeMode::kSearch), MakeActions(false, DecodeMode::kOutput),
    MakeActions(true, DecodeMode::kSearch), MakeActions(true, DecodeMode::kOutput)};

}  // namespace

void DecodeLine(ManuscriptStore& s, uint16_t n, DecodeMode mode) {
  s.line_buffer.clear();
  if (n == 0 || n > TotalLines(s) || s.image.size() != kImageSize) return;
  // The line is walked where it lies, up to its carriage return or the end
  // of its slot, in the same pass that decodes it.
  const int chunk = ChunkOfLine(s, n);
  const size_t start = LineIndex(s, n);
  if (start >= kSlotSize) return;
  const uint8_t* slot = s.image.data() + SlotAt(chunk);
  const uint8_t* p = slot + start;
  const uint8_t* const slot_end = slot + kSlotSize;

  const bool compressed = CompressionFlag(s) != 0;
  const bool literal = compressed && *p == kLiteralLineMarker;
  if (literal) ++p;
  const std::array<ByteAction, 256>& actions =
      kActions[(compressed && !literal ? 2 : 0) + (mode == DecodeMode::kOutput ? 1 : 0)];
  const uint8_t* fragments = s.image.data() + kFragmentTableAt;

  // Nothing is ever written past kLineMax characters: a tab, a
  // fragment or a character that would go further is cut where it reaches it.
  uint8_t* out = s.line_buffer.data();
  constexpr int kRoom = kLineMax;
  static_assert(PString::kCapacity >= kLineMax, "the line buffer holds a whole decoded line");
  int length = 0;
  for (; p < slot_end && length < kRoom; ++p) {
    const uint8_t b = *p;
    const ByteAction action = actions[b];
    // Plain characters are most of any line: they skip the switch.
    if (action == kCopy) {
      out[length++] = b;
      continue;
    }
    if (action == kEnd) break;
    switch (action) {
      case kCopy:
        out[length++] = b;
        break;
      case kTabBlanks:
        if (kRoom - length >= kTabWidth) {
          std::memset(out + length, ' ', kTabWidth);
          length += kTabWidth;
        } else {
          std::memset(out + length, ' ', static_cast<size_t>(kRoom - length));
          length = kRoom;
        }
        break;
      case kExpand: {
        // All the entry's character bytes are copied when they fit (a
        // fixed-size copy is the fast one); only the length byte's share is kept.
        const uint8_t* entry = fragments + FragmentEntryAt(b);
        const int characters = std::min<int>(entry[0], kFragmentMax);
        if (kRoom - length >= kFragmentMax) {
          std::memcpy(out + length, entry + 1, kFragmentMax);
          length += characters;
        } else {
          const int fit = std::min(characters, kRoom - length);
          std::memcpy(out + length, entry + 1, static_cast<size_t>(fit));
          length += fit;
        }
        break;
      }
      case kDrop:
      case kEnd:
        break;
    }
  }
  s.line_buffer.SetLength(length);
}

}  // namespace quire::store
