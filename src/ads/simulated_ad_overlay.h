// The simulated networks' full-screen advertisement as the player sees it, drawn in the user-
// interface model: a screen marked "Simulated advertisement" with the network's name over the
// whole game (it takes every tap), a countdown, Skip while a rewarded video can be skipped and
// Close once the advertisement offers it. Its objects are scene data (the splash scene); every
// frame it shows what SimulatedAds::shown() reports.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class SimulatedAdOverlay : public Component {
 public:
  ObjectRef screen;  // the full-screen panel, hidden while nothing is shown
  Ref<UiText> networkText;
  Ref<UiText> countdownText;
  ObjectRef closeButton;
  ObjectRef skipButton;

  void onCreate() override;
  void onFrame() override;
  // The buttons.
  void Close();
  void Skip();
};

}  // namespace elimia
