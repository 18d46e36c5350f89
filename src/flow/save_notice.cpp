// The one-time notice that progress cannot be saved (see save_notice.h).
#include "flow/save_notice.h"

#include "platform/core/preferences.h"

namespace elimia {

// Asks the preferences store every frame for a cannot-save notice, and shows or hides the panel by
// real time.
void SaveNotice::onFrame() {
  Engine& e = Engine::current();
  const double now = e.time().realTime;
  if (e.prefs().takeCannotSaveNotice()) {
    if (UiText* t = message.get()) t->text = kText;
    if (GameObject* p = panel.get()) p->setActive(true);
    // Taken at 100 s with 6 seconds to show, the panel goes at 106 s.
    shownUntil_ = now + showSeconds;
  } else if (shownUntil_ >= 0 && now >= shownUntil_) {
    if (GameObject* p = panel.get()) p->setActive(false);
    // A negative time means that no hiding is due.
    shownUntil_ = -1;
  }
}

ELIMIA_COMPONENT(SaveNotice, Component) {
  ELIMIA_FIELD(r, panel);
  ELIMIA_FIELD(r, message);
  ELIMIA_FIELD(r, showSeconds);
}

}  // namespace elimia
