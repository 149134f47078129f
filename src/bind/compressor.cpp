// The fragment compressor. Choosing the table is a greedy search: count every
// run of 2 to 5 usable characters (occurrences that do not overlap), take the
// run that saves most, take its occurrences out of the text, lower the counts
// of the runs that lost characters, and repeat until 128 are chosen or no run
// saves anything. A chosen run's count is checked against the text before it
// is taken, so counts that went stale cannot win.
#include "bind/compressor.h"

#include <cstring>
#include <queue>

#include "store/manuscript.h"

namespace quire::bind {
namespace {

// A run of 1..5 bytes (each 1..126) as one number: length in the top bits,
// the bytes below in order.
uint64_t RunKey(const uint8_t* p, int length) {
  uint64_t key = static_cast<uint64_t>(length) << 40;
  for (int i = 0; i < length; ++i) key |= static_cast<uint64_t>(p[i]) << (8 * (4 - i));
  return key;
}

struct Candidate {
  uint64_t key;
  int length;
  int count = 0;      // occurrences that do not overlap, as far as known
  size_t next = 0;    // while counting: the first position a new one may use
  bool chosen = false;
};

struct Text {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> open;  // 1 while the byte is usable and not yet taken

  bool OpenRun(size_t at, int length) const {
    if (at + static_cast<size_t>(length) > bytes.size()) return false;
    for (int i = 0; i < length; ++i)
      if (!open[at + i]) return false;
    return true;
  }
  // The next position from `from` that holds b, or the text's size.
  size_t Find(uint8_t b, size_t from) const {
    if (from >= bytes.size()) return bytes.size();
    const void* hit = std::memchr(bytes.data() + from, b, bytes.size() - from);
    return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes.data())
               : bytes.size();
  }
  bool Matches(size_t at, const uint8_t* run, int length) const {
    if (!OpenRun(at, length)) return false;
    for (int i = 0; i < length; ++i)
      if (bytes[at + i] != run[i]) return false;
    return true;
  }
};

struct Chooser {
  Text text;
  std::vector<Candidate> candidates;
  std::unordered_map<uint64_t, int> index;

  void Count() {
    for (size_t at = 0; at < text.bytes.size(); ++at) {
      for (int length = kMinFragment; length <= kMaxFragment; ++length) {
        if (!text.OpenRun(at, length)) break;
        const uint64_t key = RunKey(&text.bytes[at], length);
        auto [it, added] = index.try_emplace(key, static_cast<int>(candidates.size()));
        if (added) candidates.push_back({key, length});
        Candidate& c = candidates[it->second];
        if (at >= c.next) {
          ++c.count;
          c.next = at + length;
        }
      }
    }
  }

  static long Saving(const Candidate& c) { return static_cast<long>(c.count) * (c.length - 1); }

  // Candidates by saving, most first, the smaller key first among equals.
  // Entries go stale as counts fall; a stale one is put back with its
  // present saving when it comes to the top.
  struct Entry {
    long saving;
    uint64_t key;
    int index;
    bool operator<(const Entry& o) const {
      return saving != o.saving ? saving < o.saving : key > o.key;
    }
  };
  std::priority_queue<Entry> queue;

  void Push(int i) {
    const Candidate& c = candidates[i];
    if (!c.chosen && Saving(c) > 0) queue.push({Saving(c), c.key, i});
  }

  int Best() {
    while (!queue.empty()) {
      const Entry e = queue.top();
      queue.pop();
      const Candidate& c = candidates[e.index];
      if (c.chosen) continue;
      if (Saving(c) != e.saving) {
        Push(e.index);
        continue;
      }
      return e.index;
    }
    return -1;
  }

  static void Unpack(const Candidate& c, uint8_t* run) {
    for (int i = 0; i < c.length; ++i) run[i] = static_cast<uint8_t>(c.key >> (8 * (4 - i)));
  }

  // The occurrences the text still holds, leftmost first, without overlap.
  int RealCount(const Candidate& c) const {
    uint8_t run[kMaxFragment] = {};
    Unpack(c, run);
    int count = 0;
    for (size_t at = text.Find(run[0], 0); at + c.length <= text.bytes.size();) {
      if (text.Matches(at, run, c.length)) {
        ++count;
        at = text.Find(run[0], at + c.length);
      } else {
        at = text.Find(run[0], at + 1);
      }
    }
    return count;
  }

  // Takes the occurrences of c out of the text and lowers the counts of the
  // other runs that shared a character with them.
  void Take(const Candidate& c) {
    uint8_t run[kMaxFragment] = {};
    Unpack(c, run);
    const size_t size = text.bytes.size();
    for (size_t at = text.Find(run[0], 0); at + c.length <= size;) {
      if (!text.Matches(at, run, c.length)) {
        at = text.Find(run[0], at + 1);
        continue;
      }
      const size_t end = at + c.length;
      const size_t from = at >= kMaxFragment - 1 ? at - (kMaxFragment - 1) : 0;
      for (size_t j = from; j < end; ++j) {
        for (int length = kMinFragment; length <= kMaxFragment; ++length) {
          if (j + length <= at) continue;  // does not reach the occurrence
          if (!text.OpenRun(j, length)) break;
          const auto it = index.find(RunKey(&text.bytes[j], length));
          if (it != index.end() && candidates[it->second].count > 0) --candidates[it->second].count;
        }
      }
      for (size_t i = at; i < end; ++i) text.open[i] = 0;
      at = text.Find(run[0], end);
    }
  }
};

}  // namespace

bool CanBeInFragment(uint8_t b) {
  return b != store::kTab && !store::IsStyleCode(b) && b != store::kHiddenMark &&
         b != store::kCarriageReturn && b < store::kFirstFragmentCode;
}

bool NeedsLiteralLine(std::string_view plain) {
  if (!plain.empty() && static_cast<uint8_t>(plain[0]) == store::kLiteralLineMarker) return true;
  for (const char ch : plain) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b >= store::kFirstFragmentCode && b <= store::kLastFragmentCode) return true;
  }
  return false;
}

FragmentList ChooseFragments(const std::vector<std::string>& plain_lines) {
  Chooser chooser;
  Text& text = chooser.text;
  for (const std::string& line : plain_lines) {
    if (NeedsLiteralLine(line)) continue;
    for (const char ch : line) {
      const uint8_t b = static_cast<uint8_t>(ch);
      text.bytes.push_back(b);
      text.open.push_back(CanBeInFragment(b) && b != 0 ? 1 : 0);
    }
    text.bytes.push_back(0);  // no run crosses from one line into the next
    text.open.push_back(0);
  }
  chooser.Count();
  for (int i = 0; i < static_cast<int>(chooser.candidates.size()); ++i) chooser.Push(i);

  FragmentList fragments;
  int chosen = 0;
  while (chosen < 128) {
    const int best = chooser.Best();
    if (best < 0) break;
    Candidate& c = chooser.candidates[best];
    const int real = chooser.RealCount(c);
    if (real != c.count) {
      c.count = real;  // stale: put it back in the race with its true count
      chooser.Push(best);
      continue;
    }
    if (Chooser::Saving(c) <= 0) break;
    uint8_t run[kMaxFragment] = {};
    Chooser::Unpack(c, run);
    fragments[chosen++] = std::string(reinterpret_cast<const char*>(run), c.length);
    chooser.Take(c);
    c.chosen = true;
  }
  return fragments;
}

LineEncoder::LineEncoder(const FragmentList& fragments) {
  for (int i = 0; i < 128; ++i) {
    const std::string& f = fragments[i];
    if (f.size() < kMinFragment || f.size() > kMaxFragment) continue;
    codes_.emplace(RunKey(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size())),
                   static_cast<uint8_t>(store::kFirstFragmentCode + i));
  }
}

std::string LineEncoder::Encode(std::string_view plain) const {
  std::string out;
  if (NeedsLiteralLine(plain)) {
    out.reserve(plain.size() + 1);
    out.push_back(static_cast<char>(store::kLiteralLineMarker));
    out.append(plain);
    return out;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(plain.data());
  const size_t size = plain.size();
  for (size_t at = 0; at < size;) {
    bool matched = false;
    for (int length = kMaxFragment; length >= kMinFragment && !codes_.empty(); --length) {
      if (at + length > size) continue;
      const auto it = codes_.find(RunKey(p + at, length));
      if (it != codes_.end()) {
        out.push_back(static_cast<char>(it->second));
        at += length;
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(static_cast<char>(p[at++]));
  }
  return out;
}

void CompressDescription(ImageDescription* d) {
  d->fragments = FragmentList{};
  if (d->compression_flag == 0) return;
  d->fragments = ChooseFragments(d->lines);
  const LineEncoder encoder(d->fragments);
  for (std::string& line : d->lines) line = encoder.Encode(line);
}

size_t StoredBytes(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 1;
  return total;
}

}  // namespace quire::bind
