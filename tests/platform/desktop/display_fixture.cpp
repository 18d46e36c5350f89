// A virtual X server and child processes for the window tests; see display_fixture.h.
#include "platform/desktop/display_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

// Runs a program under test on its own virtual X display and looks at what it wrote and drew.
// VirtualDisplay starts Xvfb and learns its display name, which is handed to Child, runCapture and
// findGameWindow. Child spawns the program with its output in a log file; its waits loop over a
// condition, a check that the process lives, a deadline and a sleep in block(). Png and the two
// measuring functions then judge a picture file by its pixels.
extern char** environ;

namespace elimia::test {

namespace {
// The result points into the strings of `argv`, so that vector must stay alive and unchanged until
// the spawn has returned. The closing null is what ends an argument or environment list.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> environmentWith(const std::string& display,
                                         const std::vector<std::string>& added) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // Inherited values are dropped first, so that the ones pushed below are not a second entry of
    // the same name.
    if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("ASAN_OPTIONS=", 0) == 0) continue;
    env.push_back(s);
  }
  env.push_back("DISPLAY=" + display);
  // The OpenGL driver and the sound libraries keep a few allocations until exit in modules
  // they unload; leak checking stays with the unit tests, the other checks stay on.
  env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
  env.insert(env.end(), added.begin(), added.end());
  return env;
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Milliseconds left until `until`, at least 0, for poll().
template <class TimePoint>
int msLeft(TimePoint until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  // Rounds down: with 0.4 ms left this gives 0, poll() returns at once and the caller's loop turns
  // until its deadline has really passed. The cap keeps a very long wait within int.
  return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 1 << 30)) : 0;
}

// An inotify descriptor watching the folder of `file` (the file may not exist yet), or -1.
int watchFolderOf(const std::filesystem::path& file) {
  // Non-blocking, because block() reads until nothing is left and would otherwise hang on the last
  // read.
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return -1;
  std::filesystem::path folder = file.parent_path();
  // A bare name such as "game.log" has an empty parent path, which inotify cannot watch.
  if (folder.empty()) folder = ".";
  if (inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) <
      0) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "no pipe";
    return;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Xvfb inherits the pipe's write end under the same number, so that number can be passed as an
  // argument.
  const std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          "1280x720x24",
                                         "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> args = cArgs(argv);
  const int rc = posix_spawnp(&pid_, "Xvfb", &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's copy of the write end has to go: while it is open, an Xvfb that dies early would
  // not show as end of file below, and the loop would sit out its 20 seconds.
  close(fds[1]);
  if (rc != 0) {
    error_ = "cannot start Xvfb (is the xvfb package installed?)";
    pid_ = -1;
    close(fds[0]);
    return;
  }
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not report a display";
    return;
  }
  display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // After a failed start pid_ is -1, and kill(-1) would signal every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
}

Child::Child(const std::vector<std::string>& argv, const std::string& display,
             const std::filesystem::path& log, const ChildSetup& setup) {
  // The log opens before the child changes folder, so a relative log path means the test's.
  const std::filesystem::path logPath = std::filesystem::absolute(log);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!setup.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&fa, setup.workingDirectory.c_str());
  // Truncating matters to waitForLine, which searches the whole file and would otherwise find text
  // left by an earlier run.
  posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error shares the log's open file and its write position, so neither stream overwrites
  // the other.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<std::string> env = environmentWith(display, setup.environment);
  std::vector<char*> envp = cArgs(env);
  std::vector<char*> args = cArgs(argv);
  if (posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  // A process descriptor turns readable when the child ends, which lets block() wake at that
  // moment. If the call fails it is -1 and block() falls back to short sleeps.
  if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Child::~Child() {
  // Once done_ is set the child has been reaped and its number may belong to another process, so
  // it must not be signalled.
  if (pid_ > 0 && !done_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

// Sleeps until the child ends, the watched folder changes or the time is up, without saying which.
// Changes to other files in the folder wake it too, so callers test their condition again.
void Child::block(int watch, double seconds) {
  pollfd fds[2];
  nfds_t n = 0;
  if (pidfd_ >= 0) fds[n++] = {pidfd_, POLLIN, 0};
  if (watch >= 0) fds[n++] = {watch, POLLIN, 0};
  int ms = static_cast<int>(seconds * 1000);
  // Without a process descriptor the end of the child shows only to waitpid: look again soon.
  if (pidfd_ < 0) ms = std::min(ms, 50);
  poll(n ? fds : nullptr, n, ms);
  if (watch >= 0) {
    char events[4096];
    // Empties the queue, since events left in it would make the next poll() return at once.
    while (read(watch, events, sizeof events) > 0) {
    }
  }
}

bool Child::running() {
  if (pid_ <= 0 || done_) return false;
  // A successful waitpid also reaps the child and can happen just once, so the status is kept and
  // done_ stops further calls.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
  return !done_;
}

// Gives the exit code, or -1 if the child never started, died by a signal or had to be killed at
// the deadline.
int Child::wait(double seconds) {
  if (pid_ <= 0) return -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (running()) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      done_ = true;
      return -1;
    }
    block(-1, msLeft(until) / 1000.0);
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

// Unlike wait(), leaves a child that is still running alone.
bool Child::ended(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (running() && std::chrono::steady_clock::now() < until) block(-1, msLeft(until) / 1000.0);
  return !running();
}

std::string Child::waitForLine(const std::filesystem::path& log, const std::string& text,
                               double seconds) {
  // The watch starts before the first read, so a write that falls between reading and sleeping is
  // still queued and ends the sleep.
  const int watch = watchFolderOf(log);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string why;
  for (;;) {
    if (fileText(log).find(text) != std::string::npos) break;
    if (!running()) {
      why = "the game ended (" +
            (WIFEXITED(status_) ? "exit " + std::to_string(WEXITSTATUS(status_)) : "a signal") +
            ") before \"" + text + "\" came in " + log.filename().string();
      break;
    }
    if (std::chrono::steady_clock::now() >= until) {
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", seconds);
      why =
          "waited " + std::string(shown) + " s for \"" + text + "\" in " + log.filename().string();
      break;
    }
    // With no folder watch, the file is read again after a short while.
    block(watch, watch >= 0 ? msLeft(until) / 1000.0 : 0.05);
  }
  if (watch >= 0) close(watch);
  return why;
}

// True also when the child has ended without the file growing, so a caller has to look at the file
// itself. A file that does not exist yet counts as not grown.
bool Child::waitForMore(const std::filesystem::path& file, std::uintmax_t known, double seconds) {
  const int watch = watchFolderOf(file);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto grown = [&] {
    std::error_code e;
    const std::uintmax_t size = std::filesystem::file_size(file, e);
    return !e && size > known;
  };
  bool more = false;
  while (!(more = grown()) && running() && std::chrono::steady_clock::now() < until)
    block(watch, watch >= 0 ? msLeft(until) / 1000.0 : 0.05);
  if (watch >= 0) close(watch);
  return more || !running();
}

// The command goes through the shell as it stands, so pipes work and quoting is the caller's task.
// Its exit status is dropped; a failure shows only as missing output.
std::string runCapture(const std::string& command, const std::string& display) {
  const std::string full = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  FILE* f = popen(full.c_str(), "r");
  if (!f) return "";
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  pclose(f);
  return out;
}

std::string findGameWindow(const std::string& display, double seconds) {
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", seconds);
  // xdotool's --sync waits on the X server until such a window exists.
  std::string window = runCapture(
      "timeout " + std::string(limit) + " xdotool search --sync --name '^Elimia$' | head -n 1",
      display);
  const std::size_t end = window.find_last_not_of(" \n");
  if (end == std::string::npos) return "";
  window.erase(end + 1);
  runCapture("timeout 10 xdotool windowfocus --sync " + window, display);
  return window;
}

bool Png::load(const std::filesystem::path& file) {
  int n = 0;
  // The 4 asks for RGBA whatever the file holds, which pixel() relies on for its step of four
  // bytes.
  unsigned char* p = stbi_load(file.c_str(), &width, &height, &n, 4);
  if (!p) return false;
  rgba.assign(p, p + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(p);
  return true;
}

// Returns 0xRRGGBB without alpha. Coordinates are not checked: in a picture 10 wide, (3, 2) reads
// from byte (2 * 10 + 3) * 4 = 92.
unsigned Png::pixel(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return (unsigned(rgba[i]) << 16) | (unsigned(rgba[i + 1]) << 8) | rgba[i + 2];
}

int distinctColours(const Png& png) {
  std::set<unsigned> seen;
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x) seen.insert(png.pixel(x, y));
  return static_cast<int>(seen.size());
}

// Takes the most frequent colour of the rectangle as background and returns the share of pixels
// that clearly differ from it. The rectangle must lie inside the picture and have an area above
// zero.
double inkShare(const Png& png, int x, int y, int w, int h) {
  std::map<unsigned, int> counts;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) ++counts[png.pixel(i, j)];
  unsigned common = 0;
  int best = -1;
  for (auto& [c, n] : counts)
    if (n > best) {
      best = n;
      common = c;
    }
  auto channel = [](unsigned c, int s) { return static_cast<int>((c >> s) & 0xFF); };
  int ink = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const unsigned c = png.pixel(i, j);
      const int d = std::abs(channel(c, 16) - channel(common, 16)) +
                    std::abs(channel(c, 8) - channel(common, 8)) +
                    std::abs(channel(c, 0) - channel(common, 0));
      // The difference is summed over the channels: on white, 0xDFDFDF gives 3 * 32 = 96 and is
      // still background, while 0xDEDEDE gives 99 and counts as ink.
      if (d > 96) ++ink;
    }
  return static_cast<double>(ink) / (static_cast<double>(w) * h);
}

}  // namespace elimia::test
