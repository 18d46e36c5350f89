// A fresh engine with an in-memory store and a quiet log, plus builders for the small pieces of
// the game's scenes that the flow tests need (labels, panels, the music controller...).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "flow/scene_flow.h"
#include "flow/sound.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/ui/ui.h"

namespace elimia::test {

class FlowTest : public ::testing::Test {
 protected:
  FlowTest() {
    Log::setEcho(false);
    Log::clear();
    // Static instances from an earlier test read empty: their objects died with that engine.
    AudioSystem::get().declareClip("click", 0.05);
    AudioSystem::get().declareClip("fail", 1.0);
    AudioSystem::get().declareClip("done", 1.0);
    AudioSystem::get().declareClip("menu", 8.0);
    AudioSystem::get().declareClip("play", 8.0);
  }
  ~FlowTest() override { Log::setEcho(true); }

  Preferences& prefs() { return engine.prefs(); }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

  GameObject* panel(const std::string& name, bool active = false, GameObject* parent = nullptr) {
    GameObject* o = engine.createObject(name, parent);
    o->setActive(active);
    return o;
  }
  UiText* label(const std::string& name, GameObject* parent = nullptr) {
    return engine.createObject(name, parent)->addComponent<UiText>();
  }
  UiImage* image(const std::string& name, GameObject* parent = nullptr) {
    return engine.createObject(name, parent)->addComponent<UiImage>();
  }
  // The surviving music controller with its four sources, as the splash scene brings it.
  SoundAndMusicController* music() {
    GameObject* o = engine.createObject("SoundAndMusicController");
    o->setActive(false);
    auto* c = o->addComponent<SoundAndMusicController>();
    c->mainMenuMusic = "menu";
    c->gameplayMusic = "play";
    auto source = [&](const char* name, const char* clip) {
      auto* s = engine.createObject(name, o)->addComponent<AudioSource>();
      s->clip = clip;
      return Ref<AudioSource>(s);
    };
    c->Music = source("Music", "menu");
    c->buttonClick = source("ButtonClick", "click");
    c->missionFailed = source("MissionFailed", "fail");
    c->missionCompleted = source("MissionCompleted", "done");
    o->setActive(true);
    return c;
  }
  std::size_t plays(const char* clip) { return AudioSystem::get().countPlays(clip); }

  // A scene source of named, empty scenes (each holds one object named after the scene) that
  // reports progress over `steps` frames; names not listed fail.
  void scenes(std::map<std::string, int> steps);

  Engine engine;
};

}  // namespace elimia::test
