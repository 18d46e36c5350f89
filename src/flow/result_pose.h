// The heroine's answer to the end of a level: on her model's animator she celebrates while the
// complete screen shows and hangs her head while the fail or time-up screen does. Those screens
// slow the game's clock to a crawl, so the pose plays at the speed of real time.
#pragma once

#include "platform/core/engine.h"

namespace elimia {

class ResultPose : public Component {
 public:
  // The controllers (assets/animations/) it gives the animator on its object.
  std::string celebrate = "HeroineCelebrate";
  std::string sad = "HeroineSad";

  void onFrame() override;

 private:
  enum class Shown { None, Complete, Failed };
  Shown shown_ = Shown::None;
};

}  // namespace elimia
