// The heroine's pose on the result screens (see result_pose.h).
#include "flow/result_pose.h"

#include <algorithm>

#include "flow/gameplay_screens.h"
#include "platform/animation/animation.h"
#include "platform/core/game_object.h"

namespace elimia {

namespace {
bool shownNow(const ObjectRef& screen) {
  const GameObject* o = screen.get();
  return o && o->activeInHierarchy();
}
}  // namespace

void ResultPose::onFrame() {
  const GameplayButtonsHandler* h = GameplayButtonsHandler::Instance.get();
  Shown now = Shown::None;
  if (h && shownNow(h->gameCompleteScreen))
    now = Shown::Complete;
  else if (h && (shownNow(h->gameFailScreen) || shownNow(h->timeUpScreen)))
    now = Shown::Failed;
  Animator* a = getComponent<Animator>();
  if (!a) return;
  if (now != shown_) {
    shown_ = now;
    if (now == Shown::Complete) a->setController(celebrate);
    if (now == Shown::Failed) a->setController(sad);
    if (now == Shown::None) a->speed = 1;
  }
  // Real time over a slowed clock: the animator's steps are game seconds.
  if (now != Shown::None) {
    const float scale = Engine::current().time().timeScale;
    a->speed = scale > 0 ? std::min(1.0f / scale, 1000.0f) : 1.0f;
  }
}

ELIMIA_COMPONENT(ResultPose, Component) {
  ELIMIA_FIELD(r, celebrate);
  ELIMIA_FIELD(r, sad);
}

}  // namespace elimia
