// The replay recorder: turns the input's intake, the driver's commands and a checkpoint every
// second into replay lines, written as the game goes. See replay.h.
#include "platform/automation/replay.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/automation/script_language.h"
#include "platform/core/game_object.h"
#include "platform/core/preferences.h"
#include "platform/ui/ui.h"

#ifndef ELIMIA_BUILD_VERSION
// Used when the build does not define a version, so that the recording's first line still has a
// value in that place.
#define ELIMIA_BUILD_VERSION "unknown"
#endif

namespace elimia {

const char* buildVersion() {
  return ELIMIA_BUILD_VERSION;
}

namespace replay {

// `to_chars` without a precision writes the shortest text that reads back to the same value,
// whatever the locale. Working from the float itself gives "0.1" for 0.1f; going through double
// would give a long tail of digits.
std::string number(float v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

std::string number(double v) {
  char buf[48];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// `copy` counts from 0, and null means that fewer objects than that share the path. `targetWords`
// depends on this numbering, so both must count in the same order.
GameObject* findByPath(Engine& e, const std::string& path, std::size_t copy) {
  // The path's first part names a root; each further part a child. Several objects may share a
  // path (copies of one prefab side by side): they count in hierarchy order.
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  // Cuts off one part per slash: "A/B/C" gives A and B here, and the remaining C is added after
  // the loop.
  for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
    parts.push_back(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
  }
  parts.push_back(rest);
  GameObject* found = nullptr;
  std::size_t seen = 0;
  // A lambda cannot name itself, so it is passed in as `self` to recurse. Each level compares one
  // part of the path, and a mismatch skips the whole subtree.
  auto walk = [&](auto& self, GameObject& o, std::size_t depth) -> void {
    if (found || o.destroyed() || o.name != parts[depth]) return;
    if (depth + 1 == parts.size()) {
      // The counter advances on every full match, also on those passed over. For copy 1 the first
      // match compares 0 and moves on, and the second compares 1 and is taken.
      if (seen++ == copy) found = &o;
      return;
    }
    for (GameObject* c : o.children()) self(self, *c, depth + 1);
  };
  for (GameObject* r : e.roots()) walk(walk, *r, 0);
  return found;
}

}  // namespace replay

using scriptlang::asWord;

namespace {

const char* handWord(HandAction a) {
  switch (a) {
    case HandAction::Down:
      return "down";
    case HandAction::Up:
      return "up";
    case HandAction::Tap:
      return "tap";
    case HandAction::Stick:
      return "stick";
    case HandAction::StickRelease:
      return "let-go";
  }
  return "tap";
}

}  // namespace

ReplayRecorder::ReplayRecorder(Engine& engine, const RecordingSetup& setup)
    : engine_(engine), setup_(setup) {
  // Frames in one second of game time: a step of 0.02 gives 50. Steps longer than two seconds
  // would round to 0, and the lower bound of 1 keeps `endFrame` from dividing by zero.
  checkpointEvery_ = std::max(1, static_cast<int>(std::lround(1.0 / setup_.frameStep)));
  screenW_ = setup_.width;
  screenH_ = setup_.height;
}

ReplayRecorder::~ReplayRecorder() {
  finish();
  if (file_) std::fclose(file_);
}

// Finishes the recording while the engine can still be asked, then withdraws from the input and
// the driver. Each is cleared only if it still points here, so a recorder that took over since
// keeps its place.
void ReplayRecorder::detach() {
  finish();
  if (InputSystem* in = InputSystem::find(); in && in->observer() == this) in->setObserver(nullptr);
  if (driver_ && driver_->recorder() == this) driver_->setRecorder(nullptr);
  driver_ = nullptr;
}

// The new file is opened before the old one is closed, so a failure leaves the current recording
// going. Pending lines go to the new file. Call this before the first `endFrame`, which drops
// pending lines, the header included, when there is no file.
bool ReplayRecorder::writeTo(const std::filesystem::path& file, std::string& error) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    error = "cannot write the recording \"" + file.string() + "\"";
    return false;
  }
  if (file_) std::fclose(file_);
  file_ = f;
  return true;
}

void ReplayRecorder::attach(Automation& driver) {
  driver_ = &driver;
  driver.setRecorder(this);
  InputSystem::get().setObserver(this);
  if (UiSystem* ui = UiSystem::find()) {
    screenW_ = ui->screenWidth();
    screenH_ = ui->screenHeight();
  }
  emit("# Elimia replay, written as the game went: play it back with elimia --script FILE");
  emit("# (docs/AUTOMATION.md, \"Replays\").");
  // The frame rate and the checkpoint interval are the same number, since a checkpoint falls once
  // per second of frames.
  std::string head = "replay " + scriptlang::quote(buildVersion()) + " fps " +
                     std::to_string(checkpointEvery_) + " seed " + std::to_string(setup_.seed);
  if (setup_.window) head += " window";
  if (setup_.desktopAds) head += " desktop-ads";
  emit(head);
  emit("screen " + std::to_string(screenW_) + " " + std::to_string(screenH_));
}

// Appends a line as it is, without first writing the joined line or the idle frames that precede
// it. Callers that have not flushed already must go through `line`, or the order of events would
// change.
void ReplayRecorder::emit(const std::string& text) {
  if (finished_) return;
  pending_ += text;
  pending_ += '\n';
  if (memory_) {
    kept_ += text;
    kept_ += '\n';
  }
  ++linesThisFrame_;
}

void ReplayRecorder::closeOpenLine() {
  if (open_ == Open::None) return;
  open_ = Open::None;
  emit(openLine_);
  openLine_.clear();
}

// An open line and idle frames do not occur together: starting a line flushes the frames first,
// and `endFrame` closes the line before it counts the frame.
void ReplayRecorder::flushFrames() {
  closeOpenLine();
  if (idle_ > 0) {
    const std::int64_t n = idle_;
    idle_ = 0;
    emit("frames " + std::to_string(n));
  }
}

void ReplayRecorder::line(const std::string& text) {
  flushFrames();
  emit(text);
}

// The preferences are written out ahead of `launch`, so that a playback starts the game with the
// same stored values.
void ReplayRecorder::launching(const Preferences& prefs) {
  flushFrames();
  for (const Preferences::Entry& e : prefs.entries())
    emit("set-pref " + asWord(e.key) +
         (e.isFloat ? " float " + replay::number(e.f) : " int " + std::to_string(e.i)));
  emit("launch");
}

void ReplayRecorder::command(const std::string& text) {
  line(text);
}

void ReplayRecorder::deviceEvent(const InputEvent& e) {
  if (finished_) return;
  using K = InputEvent::Kind;
  switch (e.kind) {
    case K::Key: {
      if (e.autoRelease) {
        line("keys back");
        return;
      }
      // Key events of one direction within a frame share a line. W down, A down, W up becomes
      // "keys down W A" and then "keys up W", which keeps the order of presses and releases.
      if (open_ != Open::Keys || openDown_ != e.down) {
        flushFrames();
        open_ = Open::Keys;
        openDown_ = e.down;
        openLine_ = e.down ? "keys down" : "keys up";
      }
      openLine_ += ' ';
      openLine_ += keyName(e.key);
      return;
    }
    case K::Pointer:
    case K::Position:
    case K::Motion:
      // Pointer events within a frame are joined in the order they came, for example "pointer 10
      // 20 down by 3 0 up": a bare pair is a position, and `by` marks a relative motion.
      if (open_ != Open::Pointer) {
        flushFrames();
        open_ = Open::Pointer;
        openLine_ = "pointer";
      }
      if (e.kind == K::Pointer) {
        openLine_ += e.down ? " down" : " up";
      } else {
        openLine_ += e.kind == K::Motion ? " by " : " ";
        openLine_ += replay::number(e.v.x);
        openLine_ += ' ';
        openLine_ += replay::number(e.v.y);
      }
      return;
    case K::ReleaseAll:
      line("release-all");
      return;
    case K::Touch: {
      const char* phase = e.touch == TouchPhase::Down ? " down "
                          : e.touch == TouchPhase::Up ? " up "
                                                      : " ";
      line("touch " + std::to_string(e.finger) + phase + replay::number(e.v.x) + ' ' +
           replay::number(e.v.y));
      return;
    }
  }
}

std::string ReplayRecorder::targetWords(const GameObject& o) {
  if (o.instanceId() == wordsObject_) return words_;
  const std::string path = o.path();
  std::size_t copy = 0;
  // Counts the objects with the same path that come before this one. The third of three is reached
  // at k = 2 and gets " copy 2"; the first gets no suffix. The null test ends the loop if the
  // object is not found.
  for (std::size_t k = 0;; ++k) {
    GameObject* g = replay::findByPath(engine_, path, k);
    if (!g || g == &o) break;
    ++copy;
  }
  wordsObject_ = o.instanceId();
  words_ = asWord(path);
  if (copy) words_ += " copy " + std::to_string(copy);
  return words_;
}

void ReplayRecorder::handAction(HandAction a, const GameObject& target, Vec2 v) {
  if (finished_) return;
  if (a == HandAction::Stick) {
    // A stick held still would otherwise give a line each frame. Returning before anything is
    // flushed also lets the idle frames go on adding up into one `frames` line.
    if (target.instanceId() == stickObject_ && v.x == stickValue_.x && v.y == stickValue_.y) return;
    stickObject_ = target.instanceId();
    stickValue_ = v;
  } else if (a == HandAction::StickRelease) {
    // Forgets the last value, so that pushing the stick again to the same place after a release is
    // recorded.
    stickObject_ = 0;
  }
  std::string text = std::string("hand ") + handWord(a) + " " + targetWords(target);
  if (a == HandAction::Stick) {
    // Appended piece by piece: " " + a temporary string trips a false -Wrestrict of GCC 12 -O3.
    text.append(" ").append(replay::number(v.x)).append(" ").append(replay::number(v.y));
  }
  if (engine_.inFrame()) text += " at-input";
  line(text);
}

void ReplayRecorder::lifecycle(const char* what) {
  if (finished_) return;
  std::string text = std::string("app ") + what;
  if (engine_.inFrame()) text += " at-input";
  line(text);
}

void ReplayRecorder::input() {
  // The window's size is read once a frame: a resize between frames takes effect at the next.
  const UiSystem* ui = UiSystem::find();
  if (!ui || finished_) return;
  if (ui->screenWidth() != screenW_ || ui->screenHeight() != screenH_) {
    screenW_ = ui->screenWidth();
    screenH_ = ui->screenHeight();
    line("screen " + std::to_string(screenW_) + " " + std::to_string(screenH_));
  }
}

void ReplayRecorder::checkpoint() {
  std::string text = "checkpoint " + std::to_string(engine_.time().frameCount) + " scene " +
                     asWord(engine_.activeScene()) + " player";
  // "none" is written when there is no driver, no player hook or no current player, so the words
  // after `player` vary in number.
  GameObject* p =
      driver_ && driver_->hooks().currentPlayer ? driver_->hooks().currentPlayer(engine_) : nullptr;
  if (p) {
    const Vec3 at = p->transform.position();
    for (float c : {at.x, at.y, at.z}) text.append(" ").append(replay::number(c));
  } else {
    text += " none";
  }
  text += " clock " + replay::number(engine_.time().time);
  line(text);
}

void ReplayRecorder::endFrame() {
  if (finished_) return;
  closeOpenLine();
  // The frame is counted before the checkpoint is written, so the checkpoint's flush puts the
  // finished frame ahead of it: "frames 50", then "checkpoint 50".
  ++idle_;
  ++frames_;
  if (engine_.time().frameCount % static_cast<std::uint64_t>(checkpointEvery_) == 0) checkpoint();
  linesThisFrame_ = 0;
  if (file_ && !pending_.empty()) {
    // A line is in the file once its frame has run; a failed write (a full disk) keeps the
    // lines for the next frame's attempt.
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size() &&
        std::fflush(file_) == 0) {
      pending_.clear();
    } else {
      std::clearerr(file_);
    }
  } else if (!file_) {
    // With no file nothing takes these lines away, so they are dropped to keep the buffer from
    // growing. A recording held in memory has its own copy in `kept_`.
    pending_.clear();
  }
}

// Shows the recording so far without changing it: the open line and idle frames are added to the
// copy just as a flush would write them.
std::string ReplayRecorder::text() const {
  std::string t = kept_;
  if (open_ != Open::None) t += openLine_ + "\n";
  if (idle_ > 0) t += "frames " + std::to_string(idle_) + "\n";
  return t;
}

void ReplayRecorder::finish() {
  if (finished_) return;
  flushFrames();
  emit("# end of the recording: " + std::to_string(frames_) + " frames");
  // Set only after the closing line, since `emit` ignores everything once this is true. It also
  // makes a second call harmless, as when the destructor follows `detach`.
  finished_ = true;
  if (file_ && !pending_.empty()) {
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size())
      pending_.clear();
    std::fflush(file_);
  }
}

}  // namespace elimia
