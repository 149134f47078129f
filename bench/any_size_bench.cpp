// Documents of any size against less, in one run on the same files: the
// first full screen (from the start until the screen is complete and the
// output has been quiet for 80 ms) of a 16,000-line plain text, a
// 16,000-line Markdown document and a gigabyte of text; End on the gigabyte
// and a search for its last line; the peak memory on the plain text, and
// quire's anonymous memory on the gigabyte after End and the search.
// Medians of alternating runs, as ratios: 41 for the two 16,000-line texts
// (a run takes milliseconds, and this machine's noise is a large part of
// one: medians of 9 scatter by a fifth) and 9 for the large ones, or
// QUIRE_BENCH_RUNS for all; QUIRE_BENCH_ONLY=TEXT measures only the
// documents whose name holds TEXT.
// Beside the first full screen, the first frame: the end of the first burst
// of output (until a gap of kFrameGapMs), which leaves out what is written
// later, such as the share once a large text's lines are counted.
//
// The gigabyte is GPL-3 repeated, with one last line of its own, made once
// at $QUIRE_BIG_FILE (default /tmp/quire-bench-gigabyte.txt) and kept. The
// 4 MB line is GPL-3 repeated with its line ends made blanks, one line
// wrapped into some 50,000 rows, and the same last line after it: End
// shows the long line's last rows (less takes half a minute on 15 MB).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_text.h"
#include "pty_driver.h"

namespace {

using quire::bench::PtyChild;
using quire::bench::PtyClock;
constexpr int kQuietMs = 80;
constexpr int kFrameGapMs = 20;
const std::string kLastLine = "THE VERY LAST LINE of the gigabyte";
const std::string kLastLineTail = "of the gigabyte";

double Ms(PtyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Plain() { return quire::bench::PlainDocument(16000); }

std::string Markdown() { return quire::bench::MarkdownDocument(16000); }

std::string Gigabyte() {
  const char* given = std::getenv("QUIRE_BIG_FILE");
  const std::string path = given ? given : "/tmp/quire-bench-gigabyte.txt";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_size >= (1 << 30)) return path;
  std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
  const std::string licence((std::istreambuf_iterator<char>(in)), {});
  std::ofstream out(path, std::ios::binary);
  for (uint64_t n = 0; n < (uint64_t{1} << 30); n += licence.size()) out << licence;
  out << kLastLine << "\n";
  return path;
}

// GPL-3 as one line of at least 4 MB, then the last line.
std::string LongLine() {
  std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
  std::string licence((std::istreambuf_iterator<char>(in)), {});
  std::replace(licence.begin(), licence.end(), '\n', ' ');
  std::string text;
  while (text.size() < (4u << 20)) text += licence;
  return text + "\n" + kLastLine + "\n";
}

struct Run {
  double first_ms = 0, frame_ms = 0, end_ms = -1, search_ms = -1;
  long peak_kb = 0, anon_kb = -1;
};

long AnonKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  return -1;
}

// Keys a step sends, and the time until `text` is on the screen (-1 when
// it never shows): a program that writes nothing while it works goes quiet
// before it is done, so quiet is no sign of a step's end.
double UntilShown(PtyChild& c, const std::string& keys, const std::string& text) {
  const PtyClock::time_point sent = PtyClock::now();
  PtyClock::time_point shown = sent;
  c.Send(keys);
  const double ms = c.WaitFor(text, 600000, &shown) ? Ms(shown - sent) : -1;
  c.Drain(nullptr);
  return ms;
}

Run Once(bool quire, const std::string& file, bool keys) {
  PtyChild c;
  quire::bench::PtyOptions o;
  o.quiet_ms = kQuietMs;
  const std::string program = quire ? quire::bench::BuildDir() + "/quire" : "less";
  Run r;
  const PtyClock::time_point start = PtyClock::now();
  if (!c.Start({program, file}, o)) return r;
  PtyClock::time_point last = start;
  c.AwaitOutput(60000);
  c.quiet_ms = kFrameGapMs;
  c.Drain(&last);
  r.frame_ms = Ms(last - start);
  c.quiet_ms = kQuietMs;
  c.Drain(&last);
  r.first_ms = Ms(last - start);
  if (keys) {
    // End until the last line is on the screen.
    c.Drain(nullptr);
    r.end_ms = UntilShown(c, ">", kLastLineTail);
    c.Send("<");
    c.Drain(nullptr);
    if (quire) {
      // Find, the text, Enter, and Enter again for the whole document.
      c.Send("F");
      c.Drain(nullptr);
      c.Send(kLastLine);
      c.Drain(nullptr);
      c.Send("\r");
      c.Drain(nullptr);
    } else {
      c.Send("/");
      c.Drain(nullptr);
      c.Send(kLastLine);
      c.Drain(nullptr);
    }
    // Until the hit's line is on the screen (less may go quiet for seconds
    // while it searches). The pattern's echo was read before the Enter.
    r.search_ms = UntilShown(c, "\r", kLastLineTail);
    if (quire) r.anon_kb = AnonKb(c.pid);
  }
  c.Stop(quire ? "q" : "q");
  r.peak_kb = c.peak_rss_kb;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Compare(const char* what, const std::string& file, bool keys, int runs) {
  // QUIRE_BENCH_ONLY=TEXT: only the documents whose name holds TEXT.
  const char* only = std::getenv("QUIRE_BENCH_ONLY");
  if (only != nullptr && std::string(what).find(only) == std::string::npos) return;
  std::vector<double> qf, lf, qr, lr, qe, le, qs, ls, qp, lp, qa;
  for (int i = 0; i < runs; ++i) {
    const Run q = Once(true, file, keys);
    const Run l = Once(false, file, keys);
    qf.push_back(q.first_ms), lf.push_back(l.first_ms);
    qr.push_back(q.frame_ms), lr.push_back(l.frame_ms);
    qe.push_back(q.end_ms), le.push_back(l.end_ms);
    qs.push_back(q.search_ms), ls.push_back(l.search_ms);
    qp.push_back(static_cast<double>(q.peak_kb)), lp.push_back(static_cast<double>(l.peak_kb));
    qa.push_back(static_cast<double>(q.anon_kb));
  }
  std::printf("%-28s first screen  quire %8.1f ms  less %8.1f ms  ratio %.2f\n", what, Median(qf),
              Median(lf), Median(qf) / Median(lf));
  std::printf("%-28s first frame   quire %8.1f ms  less %8.1f ms  ratio %.2f\n", what, Median(qr),
              Median(lr), Median(qr) / Median(lr));
  std::printf("%-28s peak memory   quire %8.0f KB  less %8.0f KB  ratio %.2f\n", what, Median(qp),
              Median(lp), Median(qp) / Median(lp));
  if (keys) {
    std::printf("%-28s End           quire %8.1f ms  less %8.1f ms  ratio %.2f\n", what,
                Median(qe), Median(le), Median(qe) / Median(le));
    std::printf("%-28s last line     quire %8.1f ms  less %8.1f ms  ratio %.2f\n", what,
                Median(qs), Median(ls), Median(qs) / Median(ls));
    std::printf("%-28s quire's anonymous memory after End and the search: %.0f KB\n", what,
                Median(qa));
  }
  std::printf("  (medians of %d alternating runs; times are after the output was quiet for %d ms)\n",
              runs, kQuietMs);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const char* given = std::getenv("QUIRE_BENCH_RUNS");
  const int small_runs = given ? std::atoi(given) : 41;
  const int runs = given ? std::atoi(given) : 9;
  char tmpl[] = "/tmp/quire-any-size-XXXXXX";
  const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
  const std::string plain = dir + "/long.txt", markdown = dir + "/long.md";
  const std::string long_line = dir + "/line.txt";
  std::ofstream(plain) << Plain();
  std::ofstream(markdown) << Markdown();
  std::ofstream(long_line) << LongLine();
  Compare("16,000-line plain text", plain, false, small_runs);
  Compare("16,000-line Markdown", markdown, false, small_runs);
  Compare("1 GB text", Gigabyte(), true, runs);
  Compare("4 MB line", long_line, true, runs);
  unlink(long_line.c_str());
  unlink(plain.c_str());
  unlink(markdown.c_str());
  rmdir(dir.c_str());
  return 0;
}
