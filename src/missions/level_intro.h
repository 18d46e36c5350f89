// What a level does the moment it starts: its content object carries a LevelIntro whose
// `onLevelStart` event the scene binds (the level's objective line typed into the top-left
// box, GameManager.DisplayText). Raised once, at the first frame of the level's content, which
// is when the gameplay controller has picked and shown that level.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/scene_event.h"

namespace elimia {

class LevelIntro : public Component {
 public:
  SceneEvent onLevelStart;

  void onFirstFrame() override;
};

}  // namespace elimia
