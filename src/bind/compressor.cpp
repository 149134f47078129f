// The fragment compressor. A line is encoded by dynamic programming: the
// cheapest stored form of the rest of the line at every position, from the
// end back, each step a plain character or a table entry that matches there.
//
// The table is chosen in two steps on (an even sample of) the text, a
// smaller one for the quick choice the reader makes on opening a document:
//  1. Runs of 2 to 5 characters, one at a time: each time, the run that saves
//     most under the optimal encoding with the entries chosen so far. Every
//     run first has an upper bound on what it saves (its count times its
//     length less one); the best is found lazily: the top of the queue is
//     scored for real against the present table, and taken once its real
//     saving is still on top (as a rule savings only fall as entries are
//     added). Scoring a run parses again only the stretch of each of its
//     lines where it occurs: every line keeps the cheapest cost of the part
//     before and of the part after every position. In this step a character
//     from 127 to 254 counts as if it had an entry.
//  2. Single-character entries for the characters from 127 to 254 that the
//     lines need, set by set (what one line lacks to be encodable): a set is
//     taken while what its lines save beyond their literal form exceeds the
//     savings of the last runs it pushes out of the 128 entries.
#include "bind/compressor.h"

#include <algorithm>
#include <bit>
#include <queue>
#include <system_error>
#include <thread>

#include "store/manuscript.h"

namespace quire::bind {
namespace {

constexpr int kEntries = 128;
constexpr int kNoParse = 1 << 28;
// The table is chosen on the whole text up to this many bytes (lines and
// their carriage returns); on a larger text, on a sample of about
// kSampleBytes, lines taken evenly from the whole: the frequent runs are the
// same, and the choice takes a bounded time however long the text.
constexpr size_t kWholeTextBytes = 40 * 1024;
constexpr size_t kSampleBytes = 24 * 1024;
// The quick choice, for a document the reader opens: it only needs the text
// to fit the slots, so a smaller sample does.
constexpr size_t kQuickSampleBytes = 4 * 1024;
// At most this many sets of characters (what a line needs to be encodable)
// are candidates for entries of their own.
constexpr int kWeighedSets = 256;

bool IsCode(uint8_t b) { return b >= store::kFirstFragmentCode && b <= store::kLastFragmentCode; }

// A run of 1..5 bytes as one number: length in the top bits, the bytes below
// in order. Never 0.
uint64_t RunKey(const uint8_t* p, int length) {
  uint64_t key = static_cast<uint64_t>(length) << 40;
  for (int i = 0; i < length; ++i) key |= static_cast<uint64_t>(p[i]) << (8 * (4 - i));
  return key;
}

std::string KeyText(uint64_t key) {
  const int length = static_cast<int>(key >> 40);
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>((key >> (8 * (4 - i))) & 0xFF));
  return text;
}

// Whether a byte from 127 to 254 that no entry covers may be taken as a plain
// character: never in a real encoding; in the choice of runs, as if the
// character had an entry of its own.
enum class Uncovered { kImpossible, kAsCharacter };

// The cheapest stored form of p[0..n), in units of half a byte: each stored
// byte counts 2, and a byte from 127 to 254 taken as a character (allowed by
// `uncovered`) counts 1 more, so that among forms of equal size the one that
// leaves fewest characters without an entry wins. kNoParse when the line
// has no such form.
int Parse(const uint8_t* p, size_t n, const FragmentTrie& t, Uncovered uncovered,
          ParseScratch& s) {
  if (s.cost.size() < n + 1) {
    s.cost.resize(n + 1);
    s.take.resize(n + 1);
    s.out.resize(n + 1);
  }
  // Plain pointers: the stores through the byte arrays could otherwise alias
  // the vectors' own fields and force them to be read again at every step.
  int* const cost = s.cost.data();
  uint8_t* const take_at = s.take.data();
  uint8_t* const out_at = s.out.data();
  const std::array<int16_t, 256>* const child = t.child.data();
  const uint8_t* const code = t.code.data();
  const int code_cost = uncovered == Uncovered::kAsCharacter ? 3 : kNoParse;
  cost[n] = 0;
  for (size_t i = n; i-- > 0;) {
    const uint8_t b = p[i];
    int best = kNoParse;
    uint8_t take = 1;
    uint8_t out = b;
    if (IsCode(b)) {
      if (code_cost < kNoParse) best = code_cost + cost[i + 1];
    } else if (i != 0 || b != store::kLiteralLineMarker) {
      best = 2 + cost[i + 1];
    }
    const size_t reach = std::min(static_cast<size_t>(kMaxFragment), n - i);
    int node = 0;
    for (size_t k = 0; k < reach; ++k) {
      node = child[node][p[i + k]];
      if (node == 0) break;
      const uint8_t c = code[node];
      if (c != 0 && 2 + cost[i + k + 1] <= best) {
        best = 2 + cost[i + k + 1];
        take = static_cast<uint8_t>(k + 1);
        out = c;
      }
    }
    cost[i] = best < kNoParse ? best : kNoParse;
    take_at[i] = take;
    out_at[i] = out;
  }
  return cost[0];
}

// Counts of runs, by key, in open addressing.
struct RunCounts {
  std::vector<uint64_t> keys;
  std::vector<int> counts;
  uint64_t mask = 0;
  int shift = 0;

  explicit RunCounts(size_t expected) {
    size_t capacity = 1024;
    while (capacity < 2 * expected) capacity *= 2;
    keys.assign(capacity, 0);
    counts.assign(capacity, 0);
    mask = capacity - 1;
    shift = 64 - std::countr_zero(capacity);
  }
  void Add(uint64_t key) {
    for (uint64_t at = (key * 0x9E3779B97F4A7C15ull) >> shift;; at = (at + 1) & mask) {
      if (keys[at] == key) {
        ++counts[at];
        return;
      }
      if (keys[at] == 0) {
        keys[at] = key;
        counts[at] = 1;
        return;
      }
    }
  }
};

// The text the table is chosen on: its lines one after another, each
// followed by a carriage return (which no run holds, so no match crosses
// from one line into the next), and each line's present encoding.
struct Corpus {
  std::string text;
  std::vector<size_t> start;  // where each line begins, and the end of the text
  // Per position of the text (a line's n + 1 positions fit in its n bytes and
  // its carriage return): the cheapest cost of the line's characters before
  // it and from it on, under the runs chosen so far, in half bytes.
  std::vector<int> before;
  std::vector<int> after;
  std::vector<int> cost;  // each line's cost under the runs chosen so far

  size_t Lines() const { return start.size() - 1; }
  const uint8_t* Bytes(size_t line) const {
    return reinterpret_cast<const uint8_t*>(text.data()) + start[line];
  }
  size_t Size(size_t line) const { return start[line + 1] - start[line] - 1; }
};

Corpus Sample(const std::vector<std::string>& lines, TableChoice how) {
  const size_t whole = how == TableChoice::kQuick ? kQuickSampleBytes : kWholeTextBytes;
  const size_t sample = how == TableChoice::kQuick ? kQuickSampleBytes : kSampleBytes;
  size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 1;
  Corpus c;
  c.text.reserve(total > whole ? sample + 4096 : total);
  // Every line of a small text; else an even share of them, by a running sum
  // that takes a line whenever it passes the text's size.
  size_t sum = 0;
  for (const std::string& line : lines) {
    if (total > whole) {
      sum += sample;
      if (sum < total) continue;
      sum -= total;
    }
    c.start.push_back(c.text.size());
    c.text += line;
    c.text.push_back(static_cast<char>(store::kCarriageReturn));
  }
  c.start.push_back(c.text.size());
  return c;
}

// The cheapest cost of p[0..i) for every i from 0 to n, into pre, with the
// characters from 127 to 254 taken as if they had entries.
// One forward step of the prefix costs: from position i (already reached)
// by the character itself or by every entry that starts there.
inline void RelaxPrefixFrom(const uint8_t* p, size_t n, size_t i, const FragmentTrie& t,
                            int* pre) {
  if (pre[i] >= kNoParse) return;
  const uint8_t b = p[i];
  if (IsCode(b))
    pre[i + 1] = std::min(pre[i + 1], pre[i] + 3);
  else if (i != 0 || b != store::kLiteralLineMarker)
    pre[i + 1] = std::min(pre[i + 1], pre[i] + 2);
  int node = 0;
  for (size_t k = 0; k < static_cast<size_t>(kMaxFragment) && i + k < n; ++k) {
    node = t.child[node][p[i + k]];
    if (node == 0) break;
    if (t.code[node] != 0) pre[i + k + 1] = std::min(pre[i + k + 1], pre[i] + 2);
  }
}

void PrefixCosts(const uint8_t* p, size_t n, const FragmentTrie& t, int* pre) {
  pre[0] = 0;
  for (size_t i = 1; i <= n; ++i) pre[i] = kNoParse;
  for (size_t i = 0; i < n; ++i) RelaxPrefixFrom(p, n, i, t, pre);
}

// Step 1: the runs, best first, with what each saved (half bytes) when it
// was taken.
struct RunChoice {
  std::vector<std::string> runs;
  std::vector<long> savings;
  FragmentTrie trie;
};

// What is known of one run: an upper bound of its saving, or its real saving
// at a choice step.
struct RunRecord {
  uint64_t key = 0;  // 0 for a free slot
  long saving = 0;
  int step = -1;  // the choice step `saving` was scored at; -1: a bound from the counts
  bool chosen = false;
};

// The runs of the text that occur at least twice, by key, in open addressing.
struct RunTable {
  std::vector<RunRecord> slots;
  uint64_t mask = 0;
  int shift = 0;

  explicit RunTable(size_t expected) {
    size_t capacity = 1024;
    while (capacity < 2 * expected) capacity *= 2;
    slots.resize(capacity);
    mask = capacity - 1;
    shift = 64 - std::countr_zero(capacity);
  }
  RunRecord& Find(uint64_t key) {
    for (size_t at = (key * 0x9E3779B97F4A7C15ull) >> shift;; at = (at + 1) & mask) {
      if (slots[at].key == key || slots[at].key == 0) {
        slots[at].key = key;
        return slots[at];
      }
    }
  }
};

struct QueueEntry {
  long saving;
  uint64_t key;
  bool operator<(const QueueEntry& o) const {
    return saving != o.saving ? saving < o.saving : key > o.key;
  }
};

struct RunChooser {
  Corpus& c;
  RunTable table{0};
  RunChoice choice;
  ParseScratch scratch;
  std::vector<int> window;
  std::vector<uint32_t> line_of;  // per position of the text: its line
  // Positions of the text by the pair of bytes they begin (for runs of two),
  // and by a 16-bit hash of the three they begin (for longer runs): where
  // each group's positions begin, and the positions, rising in each group.
  std::vector<uint32_t> pair_start, pair_at;
  std::vector<uint32_t> triple_start, triple_at;
  std::priority_queue<QueueEntry> queue;
  int step = 0;

  explicit RunChooser(Corpus& corpus) : c(corpus) {}

  static unsigned PairOf(const uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }
  static unsigned TripleOf(const uint8_t* p) {
    return ((static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2]) *
            2654435761u) >> 16;
  }

  // Calls f(line, first, last) for every line that holds the run, with the
  // first and last positions in the line where it begins.
  template <typename F>
  void EachLineWith(std::string_view run, F&& f) const {
    const auto* r = reinterpret_cast<const uint8_t*>(run.data());
    const auto* text = reinterpret_cast<const uint8_t*>(c.text.data());
    const bool pair = run.size() == 2;
    const unsigned group = pair ? PairOf(r) : TripleOf(r);
    const std::vector<uint32_t>& group_start = pair ? pair_start : triple_start;
    const std::vector<uint32_t>& group_at = pair ? pair_at : triple_at;
    size_t line = SIZE_MAX, first = 0, last = 0;
    for (uint32_t k = group_start[group]; k < group_start[group + 1]; ++k) {
      const size_t at = group_at[k];
      if (at + run.size() > c.text.size()) break;
      bool match = true;
      for (size_t i = 0; i < run.size() && match; ++i) match = text[at + i] == r[i];
      if (!match) continue;
      if (line_of[at] != line) {
        if (line != SIZE_MAX) f(line, first, last);
        line = line_of[at];
        first = at - c.start[line];
      }
      last = at - c.start[line];
    }
    if (line != SIZE_MAX) f(line, first, last);
  }

  void Encode(size_t line) {
    const uint8_t* p = c.Bytes(line);
    const size_t n = c.Size(line);
    int* after = &c.after[c.start[line]];
    Parse(p, n, choice.trie, Uncovered::kAsCharacter, scratch);
    std::copy(scratch.cost.begin(), scratch.cost.begin() + static_cast<ptrdiff_t>(n + 1), after);
    PrefixCosts(p, n, choice.trie, &c.before[c.start[line]]);
    c.cost[line] = std::min(after[0], 2 * static_cast<int>(n + 1));
  }

  // One step of the cheapest-suffix parse at position i, the costs from
  // i + 1 on read through cost(j): the trie's entries (but the one of code
  // `skip`), and `trial` as one more.
  template <typename Cost>
  int SuffixStep(const uint8_t* p, size_t n, size_t i, std::string_view trial, uint8_t skip,
                 Cost&& cost) const {
    const uint8_t b = p[i];
    int best = kNoParse;
    if (IsCode(b))
      best = 3 + cost(i + 1);
    else if (i != 0 || b != store::kLiteralLineMarker)
      best = 2 + cost(i + 1);
    const FragmentTrie& t = choice.trie;
    int node = 0;
    for (size_t k = 0; k < static_cast<size_t>(kMaxFragment) && i + k < n; ++k) {
      node = t.child[node][p[i + k]];
      if (node == 0) break;
      if (t.code[node] != 0 && t.code[node] != skip) best = std::min(best, 2 + cost(i + k + 1));
    }
    if (!trial.empty() && i + trial.size() <= n && b == static_cast<uint8_t>(trial[0])) {
      size_t k = 1;
      while (k < trial.size() && p[i + k] == static_cast<uint8_t>(trial[k])) ++k;
      if (k == trial.size()) best = std::min(best, 2 + cost(i + trial.size()));
    }
    return std::min(best, kNoParse);
  }

  // The line's cost with the table changed only where a run occurs (first
  // and last where it begins): `trial` added as an entry, or the entry of
  // code `skip` taken out. Before `first` less four and after `last` the
  // costs stay as they are, and some step boundary of every encoding lies in
  // first - 4 .. first, so only that stretch is parsed again.
  int ChangedCost(size_t line, size_t first, size_t last, std::string_view trial, uint8_t skip) {
    const uint8_t* p = c.Bytes(line);
    const size_t n = c.Size(line);
    const int* pre = &c.before[c.start[line]];
    const int* suf = &c.after[c.start[line]];
    const size_t lo = first >= 4 ? first - 4 : 0;
    window.resize(last - lo + 1);
    const auto cost = [&](size_t i) { return i > last ? suf[i] : window[i - lo]; };
    for (size_t i = last + 1; i-- > lo;) window[i - lo] = SuffixStep(p, n, i, trial, skip, cost);
    int best = kNoParse;
    for (size_t j = lo; j <= first; ++j) best = std::min(best, pre[j] + window[j - lo]);
    return std::min(best, 2 * static_cast<int>(n + 1));
  }

  // Brings the line's costs up to date after a run that begins there from
  // `first` to `last` became an entry: the suffix costs up to `last`, the
  // prefix costs from `first` on.
  void Update(size_t line, size_t first, size_t last) {
    const uint8_t* p = c.Bytes(line);
    const size_t n = c.Size(line);
    int* pre = &c.before[c.start[line]];
    int* suf = &c.after[c.start[line]];
    const auto cost = [&](size_t i) { return suf[i]; };
    for (size_t i = last + 1; i-- > 0;) suf[i] = SuffixStep(p, n, i, {}, 0, cost);
    for (size_t j = first + 1; j <= n; ++j) pre[j] = kNoParse;
    const FragmentTrie& t = choice.trie;
    for (size_t i = first >= 4 ? first - 4 : 0; i < n; ++i) RelaxPrefixFrom(p, n, i, t, pre);
    c.cost[line] = std::min(suf[0], 2 * static_cast<int>(n + 1));
  }

  long RealSaving(std::string_view run) {
    long saving = 0;
    EachLineWith(run, [&](size_t line, size_t first, size_t last) {
      saving += c.cost[line] - ChangedCost(line, first, last, run, 0);
    });
    return saving;
  }

  void Take(RunRecord& r) {
    r.chosen = true;
    const std::string run = KeyText(r.key);
    choice.trie.Add(run, static_cast<uint8_t>(store::kFirstFragmentCode + choice.runs.size()));
    choice.runs.push_back(run);
    choice.savings.push_back(r.saving);
    ++step;
    EachLineWith(run, [&](size_t line, size_t first, size_t last) {
      Update(line, first, last);
    });
  }

  void Index() {
    line_of.resize(c.text.size());
    for (size_t line = 0; line < c.Lines(); ++line)
      std::fill(line_of.begin() + static_cast<ptrdiff_t>(c.start[line]),
                line_of.begin() + static_cast<ptrdiff_t>(c.start[line + 1]),
                static_cast<uint32_t>(line));
    const auto* text = reinterpret_cast<const uint8_t*>(c.text.data());
    const auto usable = [&](size_t at, size_t length) {
      if (at + length > c.text.size()) return false;
      for (size_t i = 0; i < length; ++i)
        if (!CanBeInFragment(text[at + i])) return false;
      return true;
    };
    const auto build = [&](size_t length, auto group_of, std::vector<uint32_t>* start,
                           std::vector<uint32_t>* at_list) {
      start->assign(65537, 0);
      for (size_t at = 0; at < c.text.size(); ++at)
        if (usable(at, length)) ++(*start)[group_of(text + at) + 1];
      for (size_t i = 1; i < start->size(); ++i) (*start)[i] += (*start)[i - 1];
      at_list->resize(start->back());
      std::vector<uint32_t> next(start->begin(), start->end() - 1);
      for (size_t at = 0; at < c.text.size(); ++at)
        if (usable(at, length)) (*at_list)[next[group_of(text + at)]++] = static_cast<uint32_t>(at);
    };
    build(2, PairOf, &pair_start, &pair_at);
    build(3, TripleOf, &triple_start, &triple_at);
  }

  void Run() {
    // Count every run in a compact table, then keep those that occur twice or
    // more: one that occurs once is never worth an entry. A run's first bound
    // is its count times what each occurrence could save.
    RunCounts counts(4 * c.text.size());
    for (size_t line = 0; line < c.Lines(); ++line) {
      const uint8_t* p = c.Bytes(line);
      const size_t n = c.Size(line);
      for (size_t i = 0; i < n; ++i)
        for (int length = 1; length <= kMaxFragment && i + length <= n; ++length) {
          if (!CanBeInFragment(p[i + length - 1])) break;
          if (length >= kMinFragment) counts.Add(RunKey(p + i, length));
        }
    }
    size_t repeated = 0;
    for (size_t at = 0; at < counts.keys.size(); ++at) repeated += counts.counts[at] >= 2;
    table = RunTable(repeated);
    std::vector<QueueEntry> entries;
    for (size_t at = 0; at < counts.keys.size(); ++at) {
      if (counts.counts[at] < 2) continue;
      const uint64_t key = counts.keys[at];
      const int length = static_cast<int>(key >> 40);
      int high = 0;
      for (int i = 0; i < length; ++i) high += IsCode(static_cast<uint8_t>(key >> (8 * (4 - i))));
      RunRecord& r = table.Find(key);
      r.saving = static_cast<long>(counts.counts[at]) * (2 * (length - 1) + high);
      entries.push_back({r.saving, key});
    }
    queue = std::priority_queue<QueueEntry>(std::less<QueueEntry>(), std::move(entries));

    Index();
    c.before.resize(c.text.size());
    c.after.resize(c.text.size());
    c.cost.resize(c.Lines());
    for (size_t line = 0; line < c.Lines(); ++line) Encode(line);

    // The best run is found lazily: the top of the queue is scored for real
    // against the present table and put back; it is taken once it comes to
    // the top again with a saving scored in this step.
    while (choice.runs.size() < static_cast<size_t>(kEntries) && !queue.empty()) {
      const QueueEntry top = queue.top();
      queue.pop();
      RunRecord& r = table.Find(top.key);
      if (r.chosen) continue;
      if (r.step == step) {
        if (r.saving < 2) break;  // saves less than a byte
        Take(r);
        continue;
      }
      r.saving = RealSaving(KeyText(r.key));
      r.step = step;
      if (r.saving >= 2) queue.push({r.saving, r.key});
    }
  }
};

RunChoice ChooseRuns(Corpus& c) {
  RunChooser chooser(c);
  chooser.Run();
  return std::move(chooser.choice);
}

// Characters from 127 to 254, as a set.
struct CharSet {
  uint64_t bits[2] = {0, 0};
  void Add(uint8_t b) { bits[(b - 127) / 64] |= uint64_t{1} << ((b - 127) % 64); }
  bool Has(int i) const { return (bits[i / 64] >> (i % 64)) & 1; }
  int Size() const { return std::popcount(bits[0]) + std::popcount(bits[1]); }
  bool Within(const CharSet& o) const {
    return (bits[0] & ~o.bits[0]) == 0 && (bits[1] & ~o.bits[1]) == 0;
  }
  CharSet With(const CharSet& o) const {
    CharSet u;
    u.bits[0] = bits[0] | o.bits[0];
    u.bits[1] = bits[1] | o.bits[1];
    return u;
  }
  bool operator==(const CharSet&) const = default;
  bool operator<(const CharSet& o) const {
    return bits[1] != o.bits[1] ? bits[1] < o.bits[1] : bits[0] < o.bits[0];
  }
};

// What a set of lines needs to be encodable, and the bytes they then save
// beyond their literal form.
struct Need {
  CharSet chars;
  long saving = 0;
};

// Step 2: the characters that get entries of their own, and how many of the
// chosen runs keep theirs.
CharSet ChooseCharacters(const Corpus& c, const RunChoice& runs, size_t* runs_kept) {
  ParseScratch s;
  std::vector<Need> needs;
  for (size_t line = 0; line < c.Lines(); ++line) {
    const uint8_t* p = c.Bytes(line);
    const size_t n = c.Size(line);
    if (std::none_of(p, p + n, IsCode)) continue;
    if (Parse(p, n, runs.trie, Uncovered::kAsCharacter, s) >= kNoParse) continue;
    Need need;
    long stored = 0;
    for (size_t i = 0; i < n; i += s.take[i]) {
      ++stored;
      if (s.take[i] == 1 && IsCode(p[i])) need.chars.Add(p[i]);
    }
    need.saving = static_cast<long>(n + 1) - stored;
    needs.push_back(need);
  }
  std::sort(needs.begin(), needs.end(),
            [](const Need& a, const Need& b) { return a.chars < b.chars; });
  std::vector<Need> merged;
  for (const Need& need : needs) {
    if (!merged.empty() && merged.back().chars == need.chars)
      merged.back().saving += need.saving;
    else
      merged.push_back(need);
  }
  // Sets by what their own lines save, most first: each round weighs the
  // first sets not yet chosen against all the sets, so that very many
  // different sets (random characters from 127 up) take bounded time.
  std::stable_sort(merged.begin(), merged.end(),
                   [](const Need& a, const Need& b) { return a.saving > b.saving; });
  std::vector<const Need*> candidates;

  CharSet chosen;
  size_t kept = runs.runs.size();
  for (;;) {
    long best_net = 0;
    CharSet best;
    size_t best_kept = kept;
    candidates.clear();
    for (const Need& need : merged)
      if (!need.chars.Within(chosen) && candidates.size() < static_cast<size_t>(kWeighedSets))
        candidates.push_back(&need);
    for (const Need* candidate : candidates) {
      const CharSet with = chosen.With(candidate->chars);
      if (with.Size() > kEntries) continue;
      const size_t now_kept = std::min(kept, static_cast<size_t>(kEntries - with.Size()));
      long net = 0;
      for (size_t k = now_kept; k < kept; ++k) net -= runs.savings[k] / 2;
      for (const Need& need : merged)
        if (need.chars.Within(with) && !need.chars.Within(chosen)) net += need.saving;
      if (net > best_net) {
        best_net = net;
        best = with;
        best_kept = now_kept;
      }
    }
    if (best_net <= 0) break;
    chosen = best;
    kept = best_kept;
  }
  *runs_kept = kept;
  return chosen;
}

}  // namespace

FragmentTrie::FragmentTrie() : child(1), code(1, 0) { child[0].fill(0); }

void FragmentTrie::Add(std::string_view fragment, uint8_t fragment_code) {
  int node = 0;
  for (const char ch : fragment) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (child[node][b] == 0) {
      child[node][b] = static_cast<int16_t>(child.size());
      child.emplace_back();
      child.back().fill(0);
      code.push_back(0);
    }
    node = child[node][b];
  }
  if (node != 0 && code[node] == 0) code[node] = fragment_code;
}

bool CanBeInFragment(uint8_t b) {
  return b != store::kTab && !store::IsStyleCode(b) && b != store::kHiddenMark &&
         b != store::kCarriageReturn;
}

FragmentList ChooseFragments(const std::vector<std::string>& plain_lines, TableChoice how) {
  Corpus corpus = Sample(plain_lines, how);
  const RunChoice runs = ChooseRuns(corpus);
  size_t kept = 0;
  const CharSet chars = ChooseCharacters(corpus, runs, &kept);

  // A character's own entry sits at its own code, so that it is stored as
  // itself; the runs fill the other entries in the order they were chosen.
  FragmentList fragments;
  for (int i = 0; i < kEntries; ++i)
    if (chars.Has(i)) fragments[i].push_back(static_cast<char>(store::kFirstFragmentCode + i));
  size_t next = 0;
  for (size_t k = 0; k < kept; ++k) {
    while (!fragments[next].empty()) ++next;
    fragments[next] = runs.runs[k];
  }
  return fragments;
}

LineEncoder::LineEncoder(const FragmentList& fragments) {
  for (int i = 0; i < kEntries; ++i) {
    const std::string& f = fragments[i];
    if (f.empty() || f.size() > static_cast<size_t>(kMaxFragment)) continue;
    const auto usable = [](char ch) { return CanBeInFragment(static_cast<uint8_t>(ch)); };
    if (!std::all_of(f.begin(), f.end(), usable)) continue;
    trie_.Add(f, static_cast<uint8_t>(store::kFirstFragmentCode + i));
  }
}

bool LineEncoder::StoresLiteral(std::string_view plain) const {
  return Parse(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), trie_,
               Uncovered::kImpossible, scratch_) >= kNoParse;
}

std::string LineEncoder::Encode(std::string_view plain) const {
  const auto* p = reinterpret_cast<const uint8_t*>(plain.data());
  const size_t n = plain.size();
  const int cost = Parse(p, n, trie_, Uncovered::kImpossible, scratch_);
  std::string out;
  if (cost >= kNoParse) {
    out.reserve(n + 1);
    out.push_back(static_cast<char>(store::kLiteralLineMarker));
    out.append(plain);
    return out;
  }
  // The stored form's length is known: filled in place, not pushed byte by
  // byte.
  out.resize(static_cast<size_t>(cost / 2));
  const uint8_t* const take = scratch_.take.data();
  const uint8_t* const code = scratch_.out.data();
  char* const to = out.data();
  size_t k = 0;
  for (size_t i = 0; i < n; i += take[i]) to[k++] = static_cast<char>(code[i]);
  return out;
}

std::vector<std::string> EncodeLines(const FragmentList& fragments,
                                     const std::vector<std::string>& plain_lines) {
  // A thread is worth its start only for a few thousand lines.
  constexpr size_t kLinesPerThread = 2048;
  constexpr size_t kMostThreads = 4;
  std::vector<std::string> encoded(plain_lines.size());
  const auto encode = [&](size_t from, size_t to) {
    const LineEncoder encoder(fragments);
    for (size_t i = from; i < to; ++i) encoded[i] = encoder.Encode(plain_lines[i]);
  };
  const size_t hardware = std::max<size_t>(1, std::thread::hardware_concurrency());
  const size_t parts = std::min({kMostThreads, hardware,
                                 plain_lines.size() / kLinesPerThread + 1});
  const size_t share = (plain_lines.size() + parts - 1) / parts;
  std::vector<std::thread> workers;
  for (size_t part = 1; part < parts; ++part) {
    const size_t from = std::min(plain_lines.size(), part * share);
    const size_t to = std::min(plain_lines.size(), from + share);
    try {
      workers.emplace_back(encode, from, to);
    } catch (const std::system_error&) {
      encode(from, to);  // no thread to be had: this one does the share
    }
  }
  encode(0, std::min(plain_lines.size(), share));
  for (std::thread& worker : workers) worker.join();
  return encoded;
}

void CompressDescription(ImageDescription* d) {
  d->fragments = FragmentList{};
  if (d->compression_flag == 0) return;
  d->fragments = ChooseFragments(d->lines);
  d->lines = EncodeLines(d->fragments, d->lines);
}

size_t StoredBytes(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 1;
  return total;
}

}  // namespace quire::bind
