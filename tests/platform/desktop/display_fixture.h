// Test support for the desktop window: a virtual X server (Xvfb) started for the test, the
// game run under it as a child process, and PNG checks that tell a drawn frame from a blank
// one. A virtual X server has no window manager, so tests give the window focus themselves.
#pragma once

#include <sys/types.h>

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

// A child process with DISPLAY set; its standard output and error go to `log`.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& display,
        const std::filesystem::path& log);
  ~Child();
  // Waits up to `seconds`; returns the exit code, or -1 on a timeout (the child is killed) or
  // a signal.
  int wait(double seconds);
  bool running();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool done_ = false;
};

// Runs a command with DISPLAY set and returns its standard output ("" when it fails).
std::string runCapture(const std::string& command, const std::string& display);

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
