// The fragment compressor. A line is encoded by dynamic programming: the
// cheapest stored form of the rest of the line at every position, from the
// end back, each step a plain character or a table entry that matches there.
//
// The table is chosen in two steps on (an even sample of) the text:
//  1. Runs of 2 to 5 characters, one at a time: each time, the run that saves
//     most under the optimal encoding with the entries chosen so far. Every
//     run first has an upper bound on what it saves (its count times its
//     length less one); the best is found lazily: the top of the queue is
//     scored for real against the present table, and taken once its real
//     saving is still on top (savings only fall as entries are added). In
//     this step a character from 127 to 254 counts as if it had an entry.
//  2. Single-character entries for the characters from 127 to 254 that the
//     lines need, set by set (what one line lacks to be encodable): a set is
//     taken while what its lines save beyond their literal form exceeds the
//     savings of the last runs it pushes out of the 128 entries.
#include "bind/compressor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <queue>

#include "store/manuscript.h"

namespace quire::bind {
namespace {

constexpr int kEntries = 128;
constexpr int kNoParse = 1 << 28;
// The table is chosen on at most about this many bytes of text, lines taken
// evenly from the whole; a larger text has the same frequent runs.
constexpr size_t kSampleBytes = 48 * 1024;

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
// leaves fewest characters without an entry wins. `trial`, when not empty,
// is tried as one more entry. kNoParse when the line has no such form.
int Parse(const uint8_t* p, size_t n, const FragmentTrie& t, Uncovered uncovered,
          std::string_view trial, ParseScratch& s) {
  if (s.cost.size() < n + 1) {
    s.cost.resize(n + 1);
    s.take.resize(n + 1);
    s.out.resize(n + 1);
  }
  const auto* trial_bytes = reinterpret_cast<const uint8_t*>(trial.data());
  const size_t trial_length = trial.size();
  s.cost[n] = 0;
  for (size_t i = n; i-- > 0;) {
    const uint8_t b = p[i];
    int best = kNoParse;
    uint8_t take = 1;
    uint8_t out = b;
    if (IsCode(b)) {
      if (uncovered == Uncovered::kAsCharacter) best = 3 + s.cost[i + 1];
    } else if (i != 0 || b != store::kLiteralLineMarker) {
      best = 2 + s.cost[i + 1];
    }
    int node = 0;
    for (size_t k = 0; k < static_cast<size_t>(kMaxFragment) && i + k < n; ++k) {
      node = t.child[node][p[i + k]];
      if (node == 0) break;
      const uint8_t c = t.code[node];
      if (c != 0 && 2 + s.cost[i + k + 1] <= best) {
        best = 2 + s.cost[i + k + 1];
        take = static_cast<uint8_t>(k + 1);
        out = c;
      }
    }
    if (trial_length != 0 && i + trial_length <= n && b == trial_bytes[0] &&
        std::memcmp(p + i, trial_bytes, trial_length) == 0 && 2 + s.cost[i + trial_length] < best) {
      best = 2 + s.cost[i + trial_length];
      take = static_cast<uint8_t>(trial_length);
      out = 0;
    }
    s.cost[i] = best < kNoParse ? best : kNoParse;
    s.take[i] = take;
    s.out[i] = out;
  }
  return s.cost[0];
}

// A line's cost in half bytes: its cheapest form, or the literal one (the
// marker and every byte as it is).
int LineCost(const uint8_t* p, size_t n, const FragmentTrie& t, std::string_view trial,
             ParseScratch& s) {
  const int parsed = Parse(p, n, t, Uncovered::kAsCharacter, trial, s);
  const int literal = 2 * static_cast<int>(n + 1);
  return parsed < literal ? parsed : literal;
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

// What is known of one run: its estimated saving on the present encoding of
// the text (the stored bytes of the neighbouring steps it would merge), and
// its real saving when it was last scored.
struct RunRecord {
  uint64_t key = 0;  // 0 for a free slot
  long estimate = 0;
  long real = 0;
  int real_step = -1;   // the choice step `real` was scored at; -1: never
  int touch_step = -1;  // the step whose update last changed `estimate`
  long before = 0;      // the priority when that update began
  bool chosen = false;
};

// The runs of the text (those that occur at least twice), by key, in open
// addressing.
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
  size_t Home(uint64_t key) const { return (key * 0x9E3779B97F4A7C15ull) >> shift; }
  RunRecord* Find(uint64_t key) {
    for (size_t at = Home(key);; at = (at + 1) & mask) {
      if (slots[at].key == key) return &slots[at];
      if (slots[at].key == 0) return nullptr;
    }
  }
  RunRecord& Insert(uint64_t key) {
    for (size_t at = Home(key);; at = (at + 1) & mask) {
      if (slots[at].key == key) return slots[at];
      if (slots[at].key == 0) {
        slots[at].key = key;
        return slots[at];
      }
    }
  }
};

// The text the table is chosen on: its lines one after another, each
// followed by a carriage return (which no run holds, so no match crosses
// from one line into the next), and each line's present encoding.
struct Corpus {
  std::string text;
  std::vector<size_t> start;               // where each line begins, and the end of the text
  std::vector<int> cost;                   // each line's cost under the runs chosen so far
  std::vector<std::vector<uint8_t>> steps; // the characters each step of its encoding takes

  size_t Lines() const { return start.size() - 1; }
  const uint8_t* Bytes(size_t line) const {
    return reinterpret_cast<const uint8_t*>(text.data()) + start[line];
  }
  size_t Size(size_t line) const { return start[line + 1] - start[line] - 1; }
  size_t LineAt(size_t at) const {
    return static_cast<size_t>(std::upper_bound(start.begin(), start.end(), at) - start.begin()) -
           1;
  }
};

Corpus Sample(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 1;
  Corpus c;
  c.text.reserve(std::min(total, kSampleBytes + 4096));
  // Every line while the text is small; else an even share of them, by a
  // running sum that takes a line whenever it passes the text's size.
  size_t sum = 0;
  for (const std::string& line : lines) {
    if (total > kSampleBytes) {
      sum += kSampleBytes;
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

// Step 1: the runs, best first, with what each saved (half bytes) when it
// was taken.
struct RunChoice {
  std::vector<std::string> runs;
  std::vector<long> savings;
  FragmentTrie trie;
};

struct QueueEntry {
  long priority;
  uint64_t key;
  bool operator<(const QueueEntry& o) const {
    return priority != o.priority ? priority < o.priority : key > o.key;
  }
};

struct RunChooser {
  Corpus& c;
  RunTable table;
  RunChoice choice;
  ParseScratch scratch;
  std::priority_queue<QueueEntry> queue;
  std::vector<RunRecord*> touched;  // the runs whose estimate this step changed
  int step = 0;

  explicit RunChooser(Corpus& corpus) : c(corpus), table(0) {}

  // The saving a run is ranked by: its real saving when scored in this step;
  // else its estimate, held to its last real saving (savings only fall as
  // entries are added).
  long Priority(const RunRecord& r) const {
    if (r.real_step == step) return r.real;
    if (r.real_step >= 0) return std::min(r.estimate, r.real);
    return r.estimate;
  }

  // Adds `sign` times the estimated savings of the line's encoding to the
  // runs it holds: every sequence of 2 or more steps that spans at most 5
  // usable characters would be one stored byte instead of its steps' cost.
  // Sequences made only of steps that `other` (the line's encoding before or
  // after a change, by position: the characters the step there takes) has
  // too are left out: their share is the same on both sides.
  void Estimate(size_t line, const std::vector<uint8_t>& steps, int sign,
                const std::vector<uint8_t>& other) {
    const uint8_t* p = c.Bytes(line);
    size_t at = 0;
    for (size_t j = 0; j < steps.size(); at += steps[j], ++j) {
      size_t length = 0;
      long cost = 0;
      bool same = true;
      for (size_t k = j; k < steps.size(); ++k) {
        const uint8_t b = p[at + length];
        if (steps[k] == 1 && !CanBeInFragment(b)) break;
        same = same && other.size() > at + length && other[at + length] == steps[k];
        length += steps[k];
        if (length > static_cast<size_t>(kMaxFragment)) break;
        cost += steps[k] == 1 && IsCode(b) ? 3 : 2;
        if (k == j || same) continue;
        RunRecord* r = table.Find(RunKey(p + at, static_cast<int>(length)));
        if (r == nullptr || r->chosen) continue;
        if (r->touch_step != step) {
          r->touch_step = step;
          r->before = Priority(*r);
          touched.push_back(r);
        }
        r->estimate += sign * (cost - 2);
      }
    }
  }

  // The line's encoding as the characters its step at each position takes
  // (0 where no step begins).
  void StepsByPosition(size_t line, std::vector<uint8_t>* by_position) const {
    by_position->assign(c.Size(line), 0);
    size_t at = 0;
    for (const uint8_t take : c.steps[line]) {
      (*by_position)[at] = take;
      at += take;
    }
  }

  void Encode(size_t line) {
    const uint8_t* p = c.Bytes(line);
    const size_t n = c.Size(line);
    const int parsed = Parse(p, n, choice.trie, Uncovered::kAsCharacter, {}, scratch);
    std::vector<uint8_t>& steps = c.steps[line];
    steps.clear();
    if (parsed >= 2 * static_cast<int>(n + 1)) {
      c.cost[line] = 2 * static_cast<int>(n + 1);  // literal: nothing to merge
      return;
    }
    c.cost[line] = parsed;
    for (size_t i = 0; i < n; i += scratch.take[i]) steps.push_back(scratch.take[i]);
  }

  // Calls f(line) once for every line that holds the run.
  template <typename F>
  void EachLineWith(std::string_view run, F&& f) {
    for (size_t from = 0;;) {
      const size_t hit = c.text.find(run, from);
      if (hit == std::string::npos) return;
      const size_t line = c.LineAt(hit);
      f(line);
      from = c.start[line + 1];
    }
  }

  long RealSaving(std::string_view run) {
    long saving = 0;
    EachLineWith(run, [&](size_t line) {
      saving += c.cost[line] - LineCost(c.Bytes(line), c.Size(line), choice.trie, run, scratch);
    });
    return saving;
  }

  void Take(RunRecord& r, const std::string& run) {
    r.chosen = true;
    choice.trie.Add(run, static_cast<uint8_t>(store::kFirstFragmentCode + choice.runs.size()));
    choice.runs.push_back(run);
    choice.savings.push_back(r.real);
    ++step;
    std::vector<size_t> lines;
    EachLineWith(run, [&](size_t line) { lines.push_back(line); });
    std::vector<uint8_t> old_steps, before, after;
    for (const size_t line : lines) {
      StepsByPosition(line, &before);
      old_steps = c.steps[line];
      Encode(line);
      StepsByPosition(line, &after);
      Estimate(line, old_steps, -1, after);
      Estimate(line, c.steps[line], +1, before);
    }
    // A run whose estimate rose needs a new place in the queue; one that fell
    // is moved down when it comes to the top.
    for (RunRecord* t : touched)
      if (Priority(*t) > t->before) queue.push({Priority(*t), t->key});
    touched.clear();
  }

  void Run() {
    // Count every run first in a compact table, then keep those that occur
    // twice or more: one that occurs once is never worth an entry.
    {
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
      for (size_t at = 0; at < counts.keys.size(); ++at)
        if (counts.counts[at] >= 2) table.Insert(counts.keys[at]);
    }
    c.cost.resize(c.Lines());
    c.steps.resize(c.Lines());
    for (size_t line = 0; line < c.Lines(); ++line) {
      Encode(line);
      Estimate(line, c.steps[line], +1, {});
    }
    touched.clear();
    std::vector<QueueEntry> entries;
    for (const RunRecord& r : table.slots)
      if (r.key != 0 && !r.chosen && Priority(r) >= 2) entries.push_back({Priority(r), r.key});
    queue = std::priority_queue<QueueEntry>(std::less<QueueEntry>(), std::move(entries));

    while (choice.runs.size() < static_cast<size_t>(kEntries) && !queue.empty()) {
      const QueueEntry top = queue.top();
      queue.pop();
      RunRecord& r = *table.Find(top.key);
      if (r.chosen) continue;
      const long priority = Priority(r);
      if (priority != top.priority) {
        if (priority >= 2 && priority < top.priority) queue.push({priority, r.key});
        continue;
      }
      if (r.real_step == step) {
        Take(r, KeyText(r.key));
        continue;
      }
      r.real = RealSaving(KeyText(r.key));
      r.real_step = step;
      if (r.real >= 2) queue.push({r.real, r.key});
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
  bool Within(const CharSet& o) const { return (bits[0] & ~o.bits[0]) == 0 && (bits[1] & ~o.bits[1]) == 0; }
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
    if (Parse(p, n, runs.trie, Uncovered::kAsCharacter, {}, s) >= kNoParse) continue;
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

  CharSet chosen;
  size_t kept = runs.runs.size();
  for (;;) {
    long best_net = 0;
    CharSet best;
    size_t best_kept = kept;
    for (const Need& candidate : merged) {
      const CharSet with = chosen.With(candidate.chars);
      if (with == chosen || with.Size() > kEntries) continue;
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

FragmentList ChooseFragments(const std::vector<std::string>& plain_lines) {
  Corpus corpus = Sample(plain_lines);
  const RunChoice runs = ChooseRuns(corpus);
  size_t kept = 0;
  const CharSet chars = ChooseCharacters(corpus, runs, &kept);

  // A character's own entry sits at its own code, so that it is stored as
  // itself; the runs fill the other entries in the order they were chosen.
  FragmentList fragments;
  for (int i = 0; i < kEntries; ++i)
    if (chars.Has(i)) fragments[i] = std::string(1, static_cast<char>(store::kFirstFragmentCode + i));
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
    if (!std::all_of(f.begin(), f.end(), [](char ch) { return CanBeInFragment(static_cast<uint8_t>(ch)); }))
      continue;
    trie_.Add(f, static_cast<uint8_t>(store::kFirstFragmentCode + i));
  }
}

bool LineEncoder::StoresLiteral(std::string_view plain) const {
  return Parse(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), trie_,
               Uncovered::kImpossible, {}, scratch_) >= kNoParse;
}

std::string LineEncoder::Encode(std::string_view plain) const {
  const auto* p = reinterpret_cast<const uint8_t*>(plain.data());
  const size_t n = plain.size();
  const int cost = Parse(p, n, trie_, Uncovered::kImpossible, {}, scratch_);
  std::string out;
  if (cost >= kNoParse) {
    out.reserve(n + 1);
    out.push_back(static_cast<char>(store::kLiteralLineMarker));
    out.append(plain);
    return out;
  }
  out.reserve(static_cast<size_t>(cost / 2));
  for (size_t i = 0; i < n; i += scratch_.take[i]) out.push_back(static_cast<char>(scratch_.out[i]));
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
