// Test support for the desktop window: a virtual X server (Xvfb) started for the test, the
// game run under it as a child process, and PNG checks that tell a drawn frame from a blank
// one. A virtual X server has no window manager, so tests give the window focus themselves.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace elimia::test {

class VirtualDisplay {
 public:
  // Starts Xvfb with one 1280x720 screen; display() is empty when that failed (error()).
  VirtualDisplay();
  ~VirtualDisplay();
  const std::string& display() const { return display_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// What a child process starts in besides the test's own state: its working folder (relative
// paths in its script, such as screenshots, land there) and variables added to its environment.
// The test process's own working folder and environment stay as they are.
struct ChildSetup {
  std::filesystem::path workingDirectory;  // empty: the test's
  std::vector<std::string> environment;    // "NAME=value"
};

// A child process with DISPLAY set; its standard output and error go to `log`.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& display,
        const std::filesystem::path& log, const ChildSetup& setup = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Waits up to `seconds` for the child to end; returns the exit code, or -1 on a timeout (the
  // child is killed) or a signal.
  int wait(double seconds);
  bool running();
  // Waits up to `seconds` for the child to end, leaving it running when it does not; whether it
  // ended.
  bool ended(double seconds);
  // Waits up to `seconds` for `text` to appear in the file `log` (the child's log) while the
  // child runs, woken by the file's changes and the child's end, not by a clock. Returns "" when
  // it came; otherwise what was waited for and why it stopped, for the test's failure message.
  std::string waitForLine(const std::filesystem::path& log, const std::string& text,
                          double seconds);
  // Waits up to `seconds` for the file `file` (written by the child) to hold more than `known`
  // bytes, or for the child to end; false when neither happened in time.
  bool waitForMore(const std::filesystem::path& file, std::uintmax_t known, double seconds);

 private:
  // Blocks until `watch` (an inotify descriptor, or -1) has news or the child ends, at most
  // `seconds`.
  void block(int watch, double seconds);
  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the child has ended (-1 where the system has none)
  int status_ = -1;
  bool done_ = false;
};

// Runs a command with DISPLAY set and returns its standard output ("" when it fails).
std::string runCapture(const std::string& command, const std::string& display);

// The game's window (its X id), waited for up to `seconds` as the X server maps it, and given
// the focus (a virtual X server has no window manager); "" when none opened.
std::string findGameWindow(const std::string& display, double seconds);

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  bool load(const std::filesystem::path& file);
  unsigned pixel(int x, int y) const;  // 0xRRGGBB, y from the top
};

// Distinct colours of the whole picture.
int distinctColours(const Png& png);
// The share of pixels in the rectangle (top-left origin) that differ clearly from its most
// common colour: text drawn on a plain button gives a few percent to a third.
double inkShare(const Png& png, int x, int y, int w, int h);

}  // namespace elimia::test
