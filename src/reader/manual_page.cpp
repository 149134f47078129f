// Finding manual page references, and running man for the page one names.
#include "reader/manual_page.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/visible_text.h"

// Scans text for name(section) references and turns a chosen one into page text by spawning man
// with its output in two pipes. The same two validators decide what the scanner reports and what
// the runner accepts, so a reference that was found is also one that can be run. A run validates,
// spawns, drains both pipes under one deadline, waits for the exit, kills the process group,
// reaps, then sorts the outcome into a status. A failure while draining skips only the exit wait;
// the kill and the reap still happen, so no zombie stays.
extern char** environ;

namespace quire::reader {
namespace {

constexpr size_t kMaxNameBytes = 200;
constexpr size_t kMaxSectionSuffix = 10;
constexpr int kNoEntryStatus = 16;  // man: a page asked for was not found

// ASCII ranges do not depend on the locale, and bytes above 127 match none of them even where char
// is signed.
bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsNameByte(char ch) {
  return IsLetter(ch) || IsDigit(ch) || ch == '.' || ch == '_' || ch == '+' || ch == ':' || ch == '-';
}
bool IsNameStart(char ch) { return IsLetter(ch) || IsDigit(ch) || ch == '_'; }

// The monotonic clock keeps deadlines right when the wall clock is changed.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string FirstLine(const std::string& text) {
  size_t from = 0;
  while (from < text.size() && (text[from] == '\n' || text[from] == '\r')) ++from;
  const size_t end = text.find('\n', from);
  // Trailing carriage returns and blanks go before VisibleText sees the line: "\nno page \r\nmore"
  // yields "no page".
  std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return VisibleText(line);
}

// The child's environment: this one's, with man's width and formatting set
// and any earlier value of either dropped.
std::vector<std::string> ChildEnvironment(int width) {
  std::vector<std::string> env;
  // An inherited duplicate would come before the value appended below, and getenv commonly returns
  // the first match.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("MANWIDTH=") || entry.starts_with("MAN_KEEP_FORMATTING=")) continue;
    env.emplace_back(entry);
  }
  env.push_back("MANWIDTH=" + std::to_string(width));
  env.push_back("MAN_KEEP_FORMATTING=1");
  return env;
}

std::string TookTooLong(int timeout_ms) {
  // Rounds up to whole seconds, at least one: 1500 ms gives 2, 0 ms gives 1.
  const int seconds = std::max(1, (timeout_ms + 999) / 1000);
  return "man took longer than " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Marking each end -1 makes a second call harmless, and lets a half-made or half-closed pair be
// passed.
void CloseBoth(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
}

}  // namespace

bool IsManualName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || !IsNameStart(name[0])) return false;
  bool letter = false;
  for (const char ch : name) {
    if (!IsNameByte(ch)) return false;
    letter = letter || IsLetter(ch);
  }
  return letter;
}

bool IsManualSection(std::string_view section) {
  if (section.empty() || section[0] < '1' || section[0] > '9') return false;
  const std::string_view suffix = section.substr(1);
  if (suffix.size() > kMaxSectionSuffix) return false;
  // This refuses "10", whose suffix starts with a digit.
  if (!suffix.empty() && !IsLetter(suffix[0])) return false;
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char ch) { return IsLetter(ch) || IsDigit(ch); });
}

std::vector<ManualReference> FindManualReferences(std::string_view line) {
  std::vector<ManualReference> found;
  size_t open = 0;
  while ((open = line.find('(', open)) != std::string_view::npos) {
    const size_t close = line.find(')', open + 1);
    // With no ")" after this "(", no later "(" can be closed either.
    if (close == std::string_view::npos) break;
    const std::string_view section = line.substr(open + 1, close - open - 1);
    if (!IsManualSection(section)) {
      // Moves on by one byte only, since a reference may sit inside. In "(see ls(1))" the first
      // try takes "see ls(1" as the section and fails; the next "(" is at 7, and the result is
      // begin 5, end 10.
      ++open;
      continue;
    }
    // Walks back over name bytes, then forward past bytes that cannot start a name, so "--ls(1)"
    // gives "ls". If nothing is left the name is empty and refused; one over the length limit is
    // dropped whole, not cut.
    size_t begin = open;
    while (begin > 0 && IsNameByte(line[begin - 1])) --begin;
    while (begin < open && !IsNameStart(line[begin])) ++begin;
    const std::string_view name = line.substr(begin, open - begin);
    if (IsManualName(name)) {
      found.push_back({begin, close + 1, std::string(name), std::string(section)});
    }
    open = close + 1;
  }
  return found;
}

ManualPage RunManualPage(const ManualPageRequest& request) {
  ManualPage page;
  if (!IsManualName(request.name) || !IsManualSection(request.section)) {
    page.status = ManualPageStatus::kRefused;
    page.message = "'" + VisibleText(request.name) + "(" + VisibleText(request.section) +
                   ")' is not a manual page name";
    return page;
  }
  const std::string reference = request.name + "(" + request.section + ")";
  const int width = std::clamp(request.width, 20, 500);

  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    // The status is already kFailed by default, so failing paths set just the message. errno is
    // read before the closes, which could change it.
    page.message = std::string("cannot run man: ") + std::strerror(errno);
    CloseBoth(out);
    CloseBoth(err);
    return page;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Actions run in the order added. The copies made by dup2 stay open across exec, while the
  // original pipe ends close through O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Files this process opened without O_CLOEXEC (the terminal) stay here.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked signals are inherited through exec, so the child starts with an empty mask.
  posix_spawnattr_setsigmask(&attributes, &none);
  // A reader ignores SIGPIPE; man's pipeline needs it as it normally is.
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Group 0 makes the child's group id equal its pid, which the kill(-pid) below relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> args = {"man", "-P", "cat", "--", request.section, request.name};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn
  // returns; envp depends on env likewise.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(width);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "man", &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While this process held a write end, the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  out[1] = err[1] = -1;
  // posix_spawnp returns its error number instead of setting errno.
  if (spawned != 0) {
    page.message = std::string("cannot run man: ") + std::strerror(spawned);
    CloseBoth(out);
    CloseBoth(err);
    return page;
  }

  // Both pipes are read as they fill, so that a man that writes much on
  // standard error never blocks with its page half written.
  const int64_t deadline = NowMs() + std::max(request.timeout_ms, 1);
  // Stays empty while all goes well; the exit wait and the final sorting both test it.
  std::string failure;
  char buffer[65536];
  bool open_out = true;
  bool open_err = true;
  while (open_out || open_err) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      failure = TookTooLong(request.timeout_ms);
      break;
    }
    if (request.keep_waiting && !request.keep_waiting()) {
      failure = "man was cancelled";
      break;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // poll skips a negative descriptor and reports no events for it, so a finished pipe cannot
    // wake the loop again.
    if (!open_out) fds[0].fd = -1;
    if (!open_err) fds[1].fd = -1;
    // With a callback the sleep is cut to 50 ms slices so that it is asked again; without one,
    // poll may sleep for all the time left.
    const int wait = static_cast<int>(request.keep_waiting ? std::min<int64_t>(left, 50) : left);
    const int ready = poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = std::string("cannot read from man: ") + std::strerror(errno);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // End of file, or a read error other than the two retried above, finishes this stream alone;
      // the loop goes on until both are finished.
      if (n <= 0) {
        (i == 0 ? open_out : open_err) = false;
        continue;
      }
      std::string& into = i == 0 ? page.text : page.errors;
      into.append(buffer, static_cast<size_t>(n));
    }
    // Each stream is measured by itself, after appending, so one may pass the limit by up to a
    // buffer's length before the run stops.
    if (page.text.size() > request.max_bytes || page.errors.size() > request.max_bytes) {
      failure = "the manual page is larger than " + std::to_string(request.max_bytes >> 20) + " MiB";
      break;
    }
  }
  CloseBoth(out);
  CloseBoth(err);
  // Both pipes closed: man ends now. It is waited for (within the time
  // left) without being reaped, so that its process id, and with it its
  // group's, stays taken while what it left behind is killed.
  while (failure.empty()) {
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when the child is still running; si_pid then stays 0,
    // which tells the two apart.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      break;
    }
    if (NowMs() >= deadline) {
      failure = TookTooLong(request.timeout_ms);
      break;
    }
    usleep(5000);
  }
  // After a failure this is what ends man, letting the blocking waitpid below return.
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  // Tested before the wait status, which after a timeout or cancel would show the SIGKILL sent
  // above and hide the real reason. The partial page is dropped; what came on standard error is
  // kept.
  if (!failure.empty()) {
    page.text.clear();
    page.message = failure;
    return page;
  }
  if (WIFSIGNALED(status)) {
    page.text.clear();
    page.message = "man was ended by signal " + std::to_string(WTERMSIG(status));
    return page;
  }
  page.exit_status = WEXITSTATUS(status);
  const std::string said = FirstLine(page.errors);
  if (page.exit_status == kNoEntryStatus) {
    page.text.clear();
    page.status = ManualPageStatus::kNoEntry;
    page.message = said.empty() ? "No manual entry for " + reference : said;
    return page;
  }
  if (page.exit_status != 0) {
    page.text.clear();
    page.message = "man ended with status " + std::to_string(page.exit_status) +
                   (said.empty() ? "" : ": " + said);
    return page;
  }
  // A zero exit with nothing but blanks counts as no entry, so kShown implies visible text.
  if (page.text.find_first_not_of(" \t\r\n") == std::string::npos) {
    page.text.clear();
    page.status = ManualPageStatus::kNoEntry;
    page.message = said.empty() ? "No manual entry for " + reference : said;
    return page;
  }
  page.status = ManualPageStatus::kShown;
  return page;
}

}  // namespace quire::reader
