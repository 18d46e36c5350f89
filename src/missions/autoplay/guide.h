// The automated player's advice mode (`autoplay ... guide FOLDER`): instead of working the
// on-screen controls itself it writes, to FOLDER/guide.txt, the keys a player would hold and the
// taps she would make, and a screenshot at each step of the level, so that a harness can play
// the level in the window through the real keyboard and mouse and check what it saw. Used by the
// autoplayer and its controls.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/ui/ui.h"

namespace elimia::autoplay {

// The keys, in the window's names, that point the walking character along the joystick
// direction (x to the right, y forwards, each -1 to 1): W A S D, two of them on a diagonal.
std::set<std::string> walkKeys(float x, float y);

class Guide {
 public:
  // Opens FOLDER/guide.txt, creating the folder; throws AutomationFailure when it cannot.
  Guide(Automation& driver, const std::filesystem::path& folder);

  // The key should be held (or not) from now on.
  void want(const std::string& key, bool down);
  // The walking keys for the joystick direction; (0, 0) lets them go.
  void walk(float x, float y);
  // Lets go of every key.
  void releaseAll();
  // A tap on the control's centre, after a screenshot showing it.
  void tap(const UiControl& control);
  // A step of the level (she reached a point, the level ended), with a screenshot of the frame
  // now shown.
  void step(const std::string& what, const std::string& detail = {});
  // The same, with the screenshot of the next frame drawn (the step shows there first).
  void stepAfterFrame(const std::string& what, const std::string& detail = {});
  // Called after each frame: takes the screenshots waiting for it.
  void frameDrawn();
  // Writes the keys to hold when they changed since the last line.
  void flush();

 private:
  std::string shoot(const std::string& what);

  Automation& a_;
  std::filesystem::path folder_;
  std::ofstream out_;
  std::set<std::string> wanted_, written_;
  std::vector<std::pair<std::string, std::string>> pending_;
  int steps_ = 0;
};

}  // namespace elimia::autoplay
