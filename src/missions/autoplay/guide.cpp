// The automated player's advice mode; see guide.h. guide.txt holds one line per change:
//   keys [KEY...]                          the whole set of keys to hold from now on
//   tap X Y rect X Y W H shot FILE "PATH"  a click at window pixels (from the top left), the
//                                          button's rectangle, the screenshot taken before it
//   step WHAT shot FILE ["DETAIL"]         the chain moved on (next, with its first point),
//                                          a point reached, or the level's result
// FILE is "-" where the window cannot take screenshots (headless).
#include "missions/autoplay/guide.h"

#include <cmath>
#include <cstdio>
#include <system_error>

namespace elimia::autoplay {

std::set<std::string> walkKeys(float x, float y) {
  std::set<std::string> keys;
  const float length = std::hypot(x, y);
  if (length < 0.2f) return keys;
  // Eight directions: a key counts when the direction lies within 67.5 degrees of its own.
  const float s = std::sin(22.5f * 3.14159265f / 180.0f) * length;
  if (y > s) keys.insert("W");
  if (y < -s) keys.insert("S");
  if (x > s) keys.insert("D");
  if (x < -s) keys.insert("A");
  return keys;
}

Guide::Guide(Automation& driver, const std::filesystem::path& folder)
    : a_(driver), folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  out_.open(folder_ / "guide.txt", std::ios::trunc);
  if (!out_) throw AutomationFailure("autoplay: cannot write " + (folder_ / "guide.txt").string());
}

void Guide::want(const std::string& key, bool down) {
  if (down)
    wanted_.insert(key);
  else
    wanted_.erase(key);
}

void Guide::walk(float x, float y) {
  for (const char* k : {"W", "A", "S", "D"}) wanted_.erase(k);
  for (const std::string& k : walkKeys(x, y)) wanted_.insert(k);
}

void Guide::releaseAll() {
  wanted_.clear();
}

std::string Guide::shoot(const std::string& what) {
  if (!a_.hooks().screenshot) return "-";
  char name[64];
  std::snprintf(name, sizeof name, "%03d-%s.png", ++steps_, what.c_str());
  a_.hooks().screenshot(folder_ / name);
  return name;
}

void Guide::tap(const UiControl& control) {
  // Let go of the keys first, as a hand moving to the mouse does.
  releaseAll();
  flush();
  const ScreenRect r = screenRectOf(control.object());
  const int height = UiSystem::get().screenHeight();
  const Vec2 c = r.center();
  char line[160];
  std::snprintf(line, sizeof line, "tap %d %d rect %d %d %d %d shot ", static_cast<int>(c.x),
                height - static_cast<int>(c.y), static_cast<int>(r.x),
                height - static_cast<int>(r.yMax()), static_cast<int>(r.width),
                static_cast<int>(r.height));
  out_ << line << shoot("tap") << " \"" << control.object().path() << "\"\n" << std::flush;
}

void Guide::step(const std::string& what, const std::string& detail) {
  // Keys held go on being held across a step, as a player's do; what changed is written first.
  flush();
  out_ << "step " << what << " shot " << shoot(what);
  if (!detail.empty()) out_ << " \"" << detail << '"';
  out_ << '\n' << std::flush;
}

void Guide::stepAfterFrame(const std::string& what, const std::string& detail) {
  pending_.emplace_back(what, detail);
}

void Guide::frameDrawn() {
  std::vector<std::pair<std::string, std::string>> due;
  due.swap(pending_);
  for (const auto& [what, detail] : due) step(what, detail);
}

void Guide::flush() {
  if (wanted_ == written_) return;
  written_ = wanted_;
  out_ << "keys";
  for (const std::string& k : written_) out_ << ' ' << k;
  out_ << '\n' << std::flush;
}

}  // namespace elimia::autoplay
