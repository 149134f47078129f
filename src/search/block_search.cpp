// Scans and counts over blocks of plain lines, with the line-by-line path
// for every line a block cannot hold.
#include "search/block_search.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quire::search {
namespace {

// The keyboard is polled every this many lines taken one by one, or sooner
// once this many bytes of them were searched (a long line shown in pieces
// is one line of many megabytes).
constexpr uint64_t kPollLines = 256;
constexpr uint64_t kPollBytes = 1 << 20;
// A block is at most this long (and never longer than a piece): it stays in
// the processor's cache while it is searched and its lines counted.
constexpr uint64_t kBlockBytes = 256 * 1024;
// A scan's first block is this long, and each one after it twice as long as
// the one before up to kBlockBytes: a hit near where the scan starts costs
// little more than its lines.
constexpr uint64_t kFirstBlockBytes = 4 * 1024;
// When blocks hold only a few lines each (text with CR LF line ends, or
// many lines of terminal text), this many lines go one by one before blocks
// are tried again.
constexpr uint64_t kFewLines = 16;
constexpr uint64_t kLineByLine = 256;

#if defined(__SSE2__)
// The sum of the 16 byte counters of acc.
uint64_t SumBytes(__m128i acc) {
  const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
  return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

bool IsSpecial(char c) { return c == '\r' || c == '\x1b' || c == '\b'; }

// The first byte in [p, p + n) that keeps its line out of a block: CR (the
// store leaves a CR before the LF out of the line), ESC and BS (the line is
// decoded as terminal text); n when there is none. *lfs is the number of
// LFs before it. One pass, 64 bytes a step.
std::size_t ScanPlain(const char* p, std::size_t n, uint64_t* lfs) {
  uint64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i esc = _mm_set1_epi8('\x1b'), bs = _mm_set1_epi8('\b');
  __m128i acc = _mm_setzero_si128();
  int steps = 0;
  for (; i + 64 <= n; i += 64) {
    __m128i v[4];
    __m128i special = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      special = _mm_or_si128(special, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v[k], cr),
                                                                _mm_cmpeq_epi8(v[k], esc)),
                                                   _mm_cmpeq_epi8(v[k], bs)));
    }
    if (_mm_movemask_epi8(special) != 0) break;
    // Each byte counter takes at most 4 a step: emptied every 63 steps.
    for (int k = 0; k < 4; ++k) acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v[k], lf));
    if (++steps == 63) {
      count += SumBytes(acc);
      acc = _mm_setzero_si128();
      steps = 0;
    }
  }
  count += SumBytes(acc);
#endif
  for (; i < n; ++i) {
    if (IsSpecial(p[i])) break;
    count += p[i] == '\n';
  }
  *lfs = count;
  return i;
}

// The LFs in [p, p + n).
uint64_t CountLf(const char* p, std::size_t n) {
  uint64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i acc = _mm_setzero_si128();
  int steps = 0;
  for (; i + 16 <= n; i += 16) {
    acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
    if (++steps == 255) {
      count += SumBytes(acc);
      acc = _mm_setzero_si128();
      steps = 0;
    }
  }
  count += SumBytes(acc);
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

// The last special byte in [p, p + n), or n.
std::size_t FindLastSpecial(const char* p, std::size_t n) {
  std::size_t last = n;
  for (const char c : {'\r', '\x1b', '\b'}) {
    const void* q = memrchr(p, c, n);
    if (q == nullptr) continue;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(q) - p);
    if (last == n || at > last) last = at;
  }
  return last;
}

// Where the line holding byte `at` of s starts, and where it ends (its LF,
// or the end of s).
std::size_t LineStartAt(std::string_view s, std::size_t at) {
  if (at == 0) return 0;
  const void* q = memrchr(s.data(), '\n', at);
  return q == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(q) - s.data()) + 1;
}
std::size_t LineEndAt(std::string_view s, std::size_t at) {
  if (at >= s.size()) return s.size();
  const void* q = std::memchr(s.data() + at, '\n', s.size() - at);
  return q == nullptr ? s.size() : static_cast<std::size_t>(static_cast<const char*>(q) - s.data());
}

// Where line l starts in the store's text, when it is a line of its own
// there: handed out as a view into the text, and not a piece after the
// first of a long line.
std::optional<uint64_t> RawStart(store::DocumentStore& doc, std::string_view text, uint64_t l) {
  const std::string_view v = doc.Line(l).text;
  if (v.data() == nullptr) return std::nullopt;
  const auto base = reinterpret_cast<uintptr_t>(text.data());
  const auto at = reinterpret_cast<uintptr_t>(v.data());
  if (at < base || at > base + text.size()) return std::nullopt;
  const uint64_t o = at - base;
  if (o > 0 && text[o - 1] != '\n') return std::nullopt;
  return o;
}

// A block: whole plain lines [begin, end) of the text, `lines` of them.
// `stopped`: the line at `end` cannot be in a block (a special byte, or
// longer than a block).
struct Chunk {
  uint64_t end = 0;
  uint64_t lines = 0;
  bool stopped = false;
};

// The block starting at `at` (a line's start), at most `window` bytes.
Chunk PlainChunk(std::string_view text, uint64_t at, uint64_t window) {
  const uint64_t size = text.size();
  const uint64_t limit = std::min(size, at + window);
  uint64_t end = size;
  if (limit < size) {
    const void* q = memrchr(text.data() + at, '\n', limit - at);
    if (q == nullptr) return {at, 0, true};
    end = static_cast<uint64_t>(static_cast<const char*>(q) - text.data()) + 1;
  }
  uint64_t lfs = 0;
  const std::size_t special = ScanPlain(text.data() + at, end - at, &lfs);
  // The LFs before a special byte end the lines before its line.
  if (special < end - at) return {at + LineStartAt(text.substr(at), special), lfs, true};
  // A last line without an LF is a line too.
  const bool open_end = end == size && end > at && text[end - 1] != '\n';
  return {end, lfs + (open_end ? 1 : 0), false};
}

// The block's text as the pattern sees it.
std::string_view Subject(std::string_view text, uint64_t begin, uint64_t end) {
  return text.substr(begin, end - begin);
}

// Calls f(start, end) for each line of a block, the first first, until it
// returns true; true then.
template <typename F>
bool EachLine(std::string_view block, F f) {
  for (std::size_t s = 0; s < block.size();) {
    const std::size_t e = LineEndAt(block, s);
    if (f(s, e)) return true;
    s = e + 1;
  }
  return false;
}

// The lines a block holds: one per LF, and a last line without one.
uint64_t LinesIn(std::string_view text, uint64_t begin, uint64_t end) {
  uint64_t n = CountLf(text.data() + begin, end - begin);
  if (end == text.size() && end > begin && text[end - 1] != '\n') ++n;
  return n;
}

uint64_t Window(uint64_t piece) { return std::max<uint64_t>(1, std::min(kBlockBytes, piece)); }

// Where a run of blocks ended: a hit, or the line where the scan goes on
// line by line (a line no block holds, or past the range).
struct BlockRun {
  ScanOutcome end = ScanOutcome::kNone;
  LineHit hit;
  uint64_t line = 0;
};

// Forward in blocks from line `line`, which starts at byte `at` of the text.
BlockRun ForwardBlocks(std::string_view text, uint64_t piece, TextPattern& pattern, uint64_t line,
                       uint64_t at, uint64_t last, const ScanCancel& cancel) {
  const uint64_t most = Window(piece);
  uint64_t window = std::min(most, kFirstBlockBytes);
  for (; at < text.size() && line <= last; window = std::min(most, window * 2)) {
    if (cancel && cancel(line)) return {ScanOutcome::kCancelled, {}, line};
    const Chunk chunk = PlainChunk(text, at, window);
    if (chunk.end == at) return {ScanOutcome::kNone, {}, line};
    const std::string_view subject = Subject(text, at, chunk.end);
    std::size_t from = 0;
    bool gave_up = false;
    while (from <= subject.size()) {
      const FindResult found = pattern.FindInBlock(subject, from);
      if (found.status == MatchStatus::kNone) break;
      if (found.status == MatchStatus::kGaveUp) {
        gave_up = true;
        break;
      }
      const std::size_t ls = LineStartAt(subject, found.match.begin);
      const std::size_t le = LineEndAt(subject, found.match.begin);
      const uint64_t hit_line = line + CountLf(subject.data(), ls);
      if (hit_line > last) return {ScanOutcome::kNone, {}, last + 1};
      // The hit as the line's own search has it (the same, by the block
      // pattern's making).
      const FindResult own = pattern.FindFrom(subject.substr(ls, le - ls), 0);
      if (own.status == MatchStatus::kFound) return {ScanOutcome::kHit, {hit_line, own.match}, hit_line};
      from = le + 1;
    }
    if (gave_up) {
      // The engine gave up on the block: its lines one by one, as the
      // search line by line takes them.
      uint64_t l = line;
      LineHit hit;
      const bool found = EachLine(subject, [&](std::size_t b, std::size_t e) {
        if (l > last) return false;
        const FindResult own = pattern.FindFrom(subject.substr(b, e - b), 0);
        if (own.status == MatchStatus::kFound) {
          hit = {l, own.match};
          return true;
        }
        ++l;
        return false;
      });
      if (found) return {ScanOutcome::kHit, hit, hit.line};
    }
    line += chunk.lines;
    at = chunk.end;
    if (chunk.stopped) break;
  }
  return {ScanOutcome::kNone, {}, line};
}

// Backward in blocks from line `line`, whose bytes end at byte `end` of the
// text (its LF, or the text's end); `line` 0 when the text's start was
// reached.
BlockRun BackwardBlocks(std::string_view text, uint64_t piece, TextPattern& pattern, uint64_t line,
                        uint64_t end, const ScanCancel& cancel) {
  const uint64_t most = Window(piece);
  uint64_t window = std::min(most, kFirstBlockBytes);
  for (; line >= 1; window = std::min(most, window * 2)) {
    if (cancel && cancel(line)) return {ScanOutcome::kCancelled, {}, line};
    uint64_t begin = 0;
    if (end > window) {
      // The first line that starts in the window.
      const uint64_t from = end - window - 1;
      const void* q = std::memchr(text.data() + from, '\n', end - from);
      if (q == nullptr) return {ScanOutcome::kNone, {}, line};
      begin = static_cast<uint64_t>(static_cast<const char*>(q) - text.data()) + 1;
    }
    bool stopped = false;
    const std::size_t special = FindLastSpecial(text.data() + begin, end - begin);
    if (special < end - begin) {
      const std::size_t after = LineEndAt(text.substr(0, end), begin + special);
      if (after >= end) return {ScanOutcome::kNone, {}, line};
      begin = after + 1;
      stopped = true;
    }
    // The block with its last line's LF.
    const uint64_t stop = end < text.size() ? end + 1 : end;
    const std::string_view subject = Subject(text, begin, stop);
    if (subject.empty()) return {ScanOutcome::kNone, {}, line};
    const uint64_t first_line = line + 1 - LinesIn(text, begin, stop);
    // The last line of the block with a match: each match found moves the
    // search on to the next line's start.
    std::size_t from = 0;
    std::optional<std::size_t> found_start;
    bool gave_up = false;
    while (from <= subject.size()) {
      const FindResult found = pattern.FindInBlock(subject, from);
      if (found.status == MatchStatus::kNone) break;
      if (found.status == MatchStatus::kGaveUp) {
        gave_up = true;
        break;
      }
      found_start = LineStartAt(subject, found.match.begin);
      from = LineEndAt(subject, found.match.begin) + 1;
    }
    // The hit from its line's own search; where the engine gave up, every
    // line from the block's last one back, one by one.
    const std::size_t last_line_at = subject.back() == '\n' ? subject.size() - 1 : subject.size();
    for (std::size_t s = gave_up ? last_line_at : found_start.value_or(SIZE_MAX);
         s != SIZE_MAX;) {
      const std::size_t ls = LineStartAt(subject, s);
      const std::size_t le = LineEndAt(subject, ls);
      const std::string_view own_text = subject.substr(ls, le - ls);
      const FindResult own = pattern.FindBefore(own_text, own_text.size() + 1);
      const uint64_t l = first_line + CountLf(subject.data(), ls);
      if (own.status == MatchStatus::kFound) return {ScanOutcome::kHit, {l, own.match}, l};
      if (ls == 0) break;
      s = ls - 1;
    }
    line = first_line - 1;
    if (begin == 0 || stopped) break;
    end = begin - 1;
  }
  return {ScanOutcome::kNone, {}, line};
}

// Where line l's bytes end in the text (its LF or the text's end), when
// line l starts at `start` and is short enough for a block.
std::optional<uint64_t> RawEnd(std::string_view text, uint64_t start, uint64_t piece) {
  const uint64_t window = Window(piece);
  const uint64_t span = std::min<uint64_t>(text.size() - start, window);
  const void* q = std::memchr(text.data() + start, '\n', span);
  if (q != nullptr) return static_cast<uint64_t>(static_cast<const char*>(q) - text.data());
  if (start + span == text.size()) return text.size();
  return std::nullopt;
}

bool Blocks(store::DocumentStore& doc, TextPattern& pattern, store::ContiguousText* ct) {
  *ct = doc.ContiguousLines();
  return !ct->text.empty() && ct->piece > 0 && pattern.RunsOnBlocks();
}

uint64_t CountLine(TextPattern& pattern, std::string_view text, std::vector<TextMatch>& scratch) {
  scratch.clear();
  pattern.FindAll(text, scratch);
  return scratch.size();
}

}  // namespace

ScanResult ScanForward(store::DocumentStore& doc, TextPattern& pattern, uint64_t line,
                       std::size_t from, uint64_t last, const ScanCancel& cancel) {
  store::ContiguousText ct;
  const bool blocks = Blocks(doc, pattern, &ct);
  uint64_t polled = 0;
  uint64_t bytes = 0;  // searched one by one since the last poll
  uint64_t one_by_one = 0;
  for (uint64_t l = line; l >= 1 && l <= last;) {
    if (++polled >= kPollLines || bytes >= kPollBytes) {
      polled = bytes = 0;
      if (cancel && cancel(l)) return {ScanOutcome::kCancelled, {}};
    }
    if (blocks && one_by_one == 0 && (l != line || from == 0)) {
      if (const std::optional<uint64_t> at = RawStart(doc, ct.text, l)) {
        const BlockRun run = ForwardBlocks(ct.text, ct.piece, pattern, l, *at, last, cancel);
        if (run.end != ScanOutcome::kNone) return {run.end, run.hit};
        if (run.line - l < kFewLines) one_by_one = kLineByLine;
        l = run.line;
        if (l > last) break;
      }
    }
    if (one_by_one > 0) --one_by_one;
    const std::string_view text = doc.Line(l).text;
    const std::size_t start = l == line ? from : 0;
    bytes += text.size();
    if (start <= text.size()) {
      const FindResult found = pattern.FindFrom(text, start);
      if (found.status == MatchStatus::kFound) return {ScanOutcome::kHit, {l, found.match}};
    }
    ++l;
  }
  return {};
}

ScanResult ScanBackward(store::DocumentStore& doc, TextPattern& pattern, uint64_t line,
                        std::size_t before, const ScanCancel& cancel) {
  store::ContiguousText ct;
  const bool blocks = Blocks(doc, pattern, &ct);
  uint64_t polled = 0;
  uint64_t bytes = 0;  // searched one by one since the last poll
  uint64_t one_by_one = 0;
  const uint64_t total = doc.LineCount();
  for (uint64_t l = line; l >= 1 && l <= total;) {
    if (++polled >= kPollLines || bytes >= kPollBytes) {
      polled = bytes = 0;
      if (cancel && cancel(l)) return {ScanOutcome::kCancelled, {}};
    }
    if (blocks && one_by_one == 0 && (l != line || before == SIZE_MAX)) {
      if (const std::optional<uint64_t> at = RawStart(doc, ct.text, l)) {
        if (const std::optional<uint64_t> end = RawEnd(ct.text, *at, ct.piece)) {
          const BlockRun run = BackwardBlocks(ct.text, ct.piece, pattern, l, *end, cancel);
          if (run.end != ScanOutcome::kNone) return {run.end, run.hit};
          if (l - run.line < kFewLines) one_by_one = kLineByLine;
          l = run.line;
          if (l == 0) break;
        }
      }
    }
    if (one_by_one > 0) --one_by_one;
    const std::string_view text = doc.Line(l).text;
    const std::size_t end = l == line ? std::min(before, text.size() + 1) : text.size() + 1;
    bytes += text.size();
    const FindResult found = pattern.FindBefore(text, end);
    if (found.status == MatchStatus::kFound) return {ScanOutcome::kHit, {l, found.match}};
    --l;
  }
  return {};
}

bool CountOn(store::DocumentStore& doc, TextPattern& pattern, MatchCount& c, uint64_t lines) {
  const uint64_t total = doc.LineCount();
  store::ContiguousText ct;
  const bool blocks = Blocks(doc, pattern, &ct);
  if (c.marks.empty() || c.lines != total || c.text_size != ct.text.size()) {
    c = MatchCount{};
    c.marks.push_back({1, 0});
    c.lines = total;
    c.text_size = ct.text.size();
  }
  if (c.done) return true;
  std::vector<TextMatch> scratch;
  const uint64_t piece_lines = std::max<uint64_t>(lines, 1);
  if (!blocks) {
    // Long lines count for their bytes, so a piece stays short in time.
    const uint64_t end = std::min(total, c.next_line - 1 + piece_lines);
    const uint64_t budget = piece_lines * 256;
    for (uint64_t spent = 0; c.next_line <= end && spent < budget; ++c.next_line) {
      const std::string_view text = doc.Line(c.next_line).text;
      spent += std::max<uint64_t>(text.size(), 256);
      c.matches += CountLine(pattern, text, scratch);
    }
    c.marks.push_back({c.next_line, c.matches});
  } else {
    const uint64_t budget = piece_lines * 256;
    const uint64_t window = std::min(Window(ct.piece), std::max<uint64_t>(budget, 1024));
    uint64_t spent = 0;
    uint64_t since_mark = 0;
    while (c.next_line <= total && spent < budget) {
      if (c.next_offset == UINT64_MAX) {
        if (const std::optional<uint64_t> at = RawStart(doc, ct.text, c.next_line)) {
          c.next_offset = *at;
        } else {
          const std::string_view text = doc.Line(c.next_line).text;
          c.matches += CountLine(pattern, text, scratch);
          ++c.next_line;
          spent += std::max<uint64_t>(text.size(), 256);
          if (++since_mark >= piece_lines) {
            c.marks.push_back({c.next_line, c.matches});
            since_mark = 0;
          }
          continue;
        }
      }
      const Chunk chunk = PlainChunk(ct.text, c.next_offset, window);
      const uint64_t in = chunk.lines;
      if (chunk.end == c.next_offset || c.next_line + in - 1 > total) {
        // A line no block holds (or lines past the count): by itself.
        const std::string_view text = doc.Line(c.next_line).text;
        c.matches += CountLine(pattern, text, scratch);
        ++c.next_line;
        c.next_offset = UINT64_MAX;
        spent += std::max<uint64_t>(text.size(), 256);
        continue;
      }
      const std::string_view subject = Subject(ct.text, c.next_offset, chunk.end);
      uint64_t found = 0;
      if (pattern.CountInBlock(subject, &found) == MatchStatus::kGaveUp) {
        found = 0;
        EachLine(subject, [&](std::size_t b, std::size_t e) {
          found += CountLine(pattern, subject.substr(b, e - b), scratch);
          return false;
        });
      }
      c.matches += found;
      c.next_line += in;
      spent += chunk.end - c.next_offset;
      c.next_offset = chunk.end;
      c.marks.push_back({c.next_line, c.matches});
      since_mark = 0;
    }
    if (since_mark > 0) c.marks.push_back({c.next_line, c.matches});
  }
  c.done = c.next_line > total;
  return c.done;
}

uint64_t MatchNumber(store::DocumentStore& doc, TextPattern& pattern, const MatchCount& c,
                     uint64_t line, uint64_t begin) {
  const auto after = std::upper_bound(c.marks.begin(), c.marks.end(), line,
                                      [](uint64_t l, const MatchCount::Mark& m) { return l < m.line; });
  if (after == c.marks.begin()) return 0;
  const MatchCount::Mark& mark = *std::prev(after);
  uint64_t k = mark.before;
  std::vector<TextMatch> matches;
  for (uint64_t l = mark.line; l < line; ++l) k += CountLine(pattern, doc.Line(l).text, matches);
  matches.clear();
  pattern.FindAll(doc.Line(line).text, matches);
  for (const TextMatch& m : matches) {
    ++k;
    if (m.begin >= begin) break;
  }
  return k;
}

}  // namespace quire::search
