// The input snapshot: queued device events applied once per frame, key and pointer edges,
// axes and virtual buttons.
#include "platform/ui/input.h"

#include <algorithm>
#include <cctype>

#include "platform/core/log.h"

namespace elimia {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

const char* keyName(Key k) {
  // The enum value is used as the index into the reflected names, so both must keep the same
  // order; a value past the end gives "?".
  const auto& names = typeOf<Key>().enumNames;
  std::size_t i = static_cast<std::size_t>(k);
  return i < names.size() ? names[i].c_str() : "?";
}

// Case is ignored, and the enum's own names are tried before the aliases, so an alias can't
// override a real key name. "ctrl" gives LeftControl.
std::optional<Key> keyFromName(std::string_view name) {
  const auto& names = typeOf<Key>().enumNames;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (sameName(names[i], name)) return static_cast<Key>(i);
  struct Alias {
    const char* name;
    Key key;
  };
  static const Alias aliases[] = {{"Enter", Key::Return},
                                  {"Back", Key::Escape},
                                  {"Esc", Key::Escape},
                                  {"Ctrl", Key::LeftControl},
                                  {"Shift", Key::LeftShift}};
  for (const Alias& a : aliases)
    if (sameName(a.name, name)) return a.key;
  return std::nullopt;
}

InputSystem& InputSystem::get() {
  return Engine::findOrAddSystem<InputSystem>();
}

InputSystem* InputSystem::find() {
  return Engine::findSystem<InputSystem>();
}

// Nothing changes until input() drains the queue, so code that runs in between still reads the
// previous snapshot.
void InputSystem::queueKey(Key k, bool down) {
  queue_.push_back({EventKind::Key, k, down, false, {}});
}

// The last flag, autoRelease, makes input() supply the release one frame later, so the caller
// queues only the press.
void InputSystem::queueBackKey() {
  queue_.push_back({EventKind::Key, Key::Escape, true, true, {}});
}

void InputSystem::queuePointerButton(bool down) {
  // The key is a filler here and in the other non-key events; input() reads it only for
  // EventKind::Key.
  queue_.push_back({EventKind::Pointer, Key::Escape, down, false, {}});
}

void InputSystem::queuePointerPosition(Vec2 p) {
  queue_.push_back({EventKind::Position, Key::Escape, false, false, p});
}

void InputSystem::queuePointerMotion(Vec2 d) {
  queue_.push_back({EventKind::Motion, Key::Escape, false, false, d});
}

void InputSystem::queueTouch(int finger, TouchPhase phase, Vec2 p) {
  InputEvent e{EventKind::Touch, Key::Escape, false, false, p};
  e.finger = finger;
  e.touch = phase;
  queue_.push_back(e);
}

void InputSystem::queueReleaseAll() {
  queue_.push_back({EventKind::ReleaseAll, Key::Escape, false, false, {}});
}

// Several events for one key in a frame keep both edges: a key pressed and released between
// two frames reads as down and up in the same frame, and not held.
void InputSystem::setKey(Key k, bool down) {
  std::size_t i = index(k);
  // Only a change of state makes an edge, so a repeated down for a key already held does not read
  // as a new press.
  if (down && !held_[i]) {
    held_[i] = true;
    down_[i] = true;
  } else if (!down && held_[i]) {
    held_[i] = false;
    up_[i] = true;
  }
}

void InputSystem::setPointer(bool down) {
  if (down && !pointerHeld_) {
    pointerHeld_ = true;
    pointerDown_ = true;
  } else if (!down && pointerHeld_) {
    pointerHeld_ = false;
    pointerUp_ = true;
  }
}

// A finger that comes down again under a number still listed as lifting this frame is a new
// touch: the lifted one stays for its last frame.
void InputSystem::setTouch(const InputEvent& e) {
  auto it = std::find_if(touches_.begin(), touches_.end(),
                         [&](const Touch& t) { return t.finger == e.finger && !t.up; });
  switch (e.touch) {
    case TouchPhase::Down:
      if (it != touches_.end()) {
        it->position = e.v;  // a second down of a finger already down moves it
        return;
      }
      touches_.push_back({e.finger, e.v, true, false});
      return;
    case TouchPhase::Move:
      if (it != touches_.end()) it->position = e.v;
      return;
    case TouchPhase::Up:
      if (it == touches_.end()) return;
      it->position = e.v;
      // The entry is only marked, so this frame's readers still see the lift; the next input()
      // erases it. A tap within one frame has both down and up set.
      it->up = true;
      return;
  }
}

// Edges, pointer movement and lifted touches last one frame and are cleared first, while held
// state carries over. Events are then applied in order, so the snapshot stays fixed until the next
// call.
void InputSystem::input() {
  down_.fill(false);
  up_.fill(false);
  pointerDown_ = pointerUp_ = false;
  pointerDelta_ = {};
  std::erase_if(touches_, [](const Touch& t) { return t.up; });
  for (Touch& t : touches_) t.down = false;
  // The observer gets the device events before they are applied, and not the automatic releases,
  // which follow from the back key events it has already seen.
  if (observer_)
    for (const Event& e : queue_) observer_->deviceEvent(e);
  std::vector<Event> events;
  // Releases left from the last frame go ahead of new events. A back key pressed again right away
  // then reads as up and down; in the other order its press would be ignored as already held. The
  // swap also empties nextStep_ for the releases added below.
  events.swap(nextStep_);
  events.insert(events.end(), queue_.begin(), queue_.end());
  queue_.clear();
  for (const Event& e : events) {
    switch (e.kind) {
      case EventKind::Key:
        setKey(e.key, e.down);
        if (e.autoRelease) nextStep_.push_back({EventKind::Key, e.key, false, false, {}});
        break;
      case EventKind::Pointer:
        setPointer(e.down);
        break;
      case EventKind::Position:
        // Steps add up over the frame: moving from x 10 to 15 and then 12 gives a delta of 5 - 3 =
        // 2.
        pointerDelta_ = pointerDelta_ + (e.v - pointerPos_);
        pointerPos_ = e.v;
        break;
      case EventKind::Motion:
        pointerDelta_ = pointerDelta_ + e.v;
        pointerPos_ = pointerPos_ + e.v;
        break;
      case EventKind::ReleaseAll:
        // Going through setKey() gives an up edge only to keys that were held. Events queued after
        // this one can press them again in the same frame.
        for (std::size_t i = 0; i < kKeyCount; ++i) setKey(static_cast<Key>(i), false);
        setPointer(false);
        for (Touch& t : touches_) t.up = true;
        break;
      case EventKind::Touch:
        setTouch(e);
        break;
    }
  }
}

bool InputSystem::anyKeyDown() const {
  for (bool d : down_)
    if (d) return true;
  // The pointer button counts as a key here, but touches do not.
  return pointerDown_;
}

float InputSystem::axis(std::string_view name) const {
  auto pair = [this](Key neg1, Key neg2, Key pos1, Key pos2) {
    float v = 0;
    // Two keys for one direction count once, and opposite directions cancel: A with Left gives -1,
    // A with D gives 0.
    if (keyHeld(neg1) || keyHeld(neg2)) v -= 1;
    if (keyHeld(pos1) || keyHeld(pos2)) v += 1;
    return v;
  };
  if (name == "Mouse X") return pointerDelta_.x * pointerAxisScale;
  if (name == "Mouse Y") return pointerDelta_.y * pointerAxisScale;
  if (name == "Horizontal") return pair(Key::A, Key::Left, Key::D, Key::Right);
  if (name == "Vertical") return pair(Key::S, Key::Down, Key::W, Key::Up);
  // insert() succeeds only the first time, so a name asked for every frame is logged once.
  // button() shares the set, so a name already reported there is not logged again here.
  if (warned_.insert(std::string(name)).second)
    Log::warning("Input: no axis \"" + std::string(name) + "\"");
  return 0;
}

bool InputSystem::keyIn(Key k, Phase p) const {
  return p == Phase::Down ? keyDown(k) : p == Phase::Held ? keyHeld(k) : keyUp(k);
}

bool InputSystem::pointerIn(Phase p) const {
  return p == Phase::Down ? pointerDown_ : p == Phase::Held ? pointerHeld_ : pointerUp_;
}

bool InputSystem::button(std::string_view name, Phase p) const {
  // The two sources are tested separately, so letting go of the pointer while LeftControl stays
  // down reads as both up and held in that frame.
  if (name == "Fire1") return pointerIn(p) || keyIn(Key::LeftControl, p);
  if (name == "Jump") return keyIn(Key::Space, p);
  if (name == "Submit") return keyIn(Key::Return, p);
  if (name == "Cancel") return keyIn(Key::Escape, p);
  if (warned_.insert(std::string(name)).second)
    Log::warning("Input: no button \"" + std::string(name) + "\"");
  return false;
}

bool InputSystem::buttonDown(std::string_view name) const {
  return button(name, Phase::Down);
}
bool InputSystem::buttonHeld(std::string_view name) const {
  return button(name, Phase::Held);
}
bool InputSystem::buttonUp(std::string_view name) const {
  return button(name, Phase::Up);
}

}  // namespace elimia
