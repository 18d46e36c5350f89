// The elimia page's entry (the web build): reads the player's progress from the browser's
// storage, opens the game in the page's canvas (the desktop window's SDL2, OpenGL ES 3.0 and
// ImGui backends on WebGL 2) and runs one engine frame per animation frame of the browser. The
// desktop's command line and blocking frame loop (command_line.cpp) have no place in a page:
// the browser owns the loop, so the frame is a callback.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/ads/ad_platform.h"
#include "platform/audio/audio.h"
#include "platform/automation/automation.h"
#include "platform/core/application.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/desktop/window.h"
#include "platform/scene/scene_loader.h"
#include "platform/web/web_page.h"

namespace {

using Clock = std::chrono::steady_clock;

// Everything the page's game holds; it lives until the page closes.
struct PageGame {
  std::unique_ptr<elimia::DesktopWindow> window;
  std::unique_ptr<elimia::Engine> engine;
  std::unique_ptr<elimia::Automation> driver;
  Clock::time_point last{};
  bool ended = false;
};
PageGame* game = nullptr;

void frame() {
  PageGame& g = *game;
  elimia::web::PageStatus& s = elimia::web::status();
  if (g.window->pollSuspended()) {
    // Hidden: no frame and no sound; the time away does not count as one long frame.
    ++s.suspendedFrames;
    s.suspended = true;
    s.audioPaused = elimia::AudioSystem::get().paused();
    g.last = Clock::now();
    return;
  }
  s.suspended = false;
  s.audioPaused = elimia::AudioSystem::get().paused();
  const Clock::time_point now = Clock::now();
  const double dt =
      g.last == Clock::time_point{}
          ? 1.0 / 60
          : std::clamp(std::chrono::duration<double>(now - g.last).count(), 1e-4, 0.25);
  g.last = now;
  g.engine->frame(dt);
  if (++s.frames == 1)
    EM_ASM({
      if (Module.onFirstFrame) Module.onFirstFrame();
    });
  if (g.engine->quitRequested() && !g.ended) {
    g.ended = true;
    emscripten_cancel_main_loop();
    elimia::web::gameEnded();
  }
}

void start(bool storageOk, const std::string& why) {
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  elimia::WindowOptions options;
  options.width = std::max(320, static_cast<int>(cssW));
  options.height = std::max(240, static_cast<int>(cssH));
  options.suspendOnFocusLoss = false;
  std::string error;
  game = new PageGame();
  game->window = elimia::DesktopWindow::open(options, error);
  if (!game->window) {
    elimia::Log::error("page: " + error);
    EM_ASM(
        {
          if (Module.onStartFailed) Module.onStartFailed(UTF8ToString($0));
        },
        error.c_str());
    return;
  }
  game->engine = std::make_unique<elimia::Engine>();
  elimia::Engine& engine = *game->engine;
  game->window->attach(engine);
  elimia::Application::get().setUrlOpener(std::make_unique<elimia::web::PageUrlOpener>());
  engine.setPrefs(elimia::Preferences::open(std::filesystem::path(elimia::web::kPersistentFolder) /
                                            elimia::Preferences::kFileName));
  elimia::web::keepInStorage(engine.prefs(), storageOk, why);
  engine.random().seed(static_cast<std::uint64_t>(emscripten_get_now() * 1000));
  // The advertising networks with nothing loaded: the simulated ones run on threads of their
  // own, which the page does not start, so no advertisement is ever ready here.
  elimia::AdPlatform::get();
  game->driver = std::make_unique<elimia::Automation>(
      engine, elimia::fileSceneSource(elimia::assetDirectory() / "scenes"),
      elimia::Automation::Options{1.0 / 60, true});
  try {
    game->driver->launch();
  } catch (const elimia::AutomationFailure& f) {
    elimia::Log::error(std::string("page: ") + f.what());
    return;
  }
  elimia::web::watchPage(*game->window);
  EM_ASM({
    if (Module.onGameStarted) Module.onGameStarted();
  });
  emscripten_set_main_loop(frame, 0, false);
}

}  // namespace

// For measuring (tests/web/page_figures.py): runs a driver script that does not wait for
// frames of its own beyond a few (set-pref, open, call, frames N), between two of the
// browser's frames; returns "" or the failure. The page itself never calls it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* elimia_web_run(const char* script) {
  static std::string result;
  result.clear();
  if (!game || !game->driver || !script) return "the game has not started";
  try {
    if (std::optional<elimia::ScriptFailure> f = game->driver->run(script, "<page>"))
      result = f->text();
  } catch (const std::exception& e) {
    result = e.what();
  }
  return result.c_str();
}

int main() {
  elimia::web::mountStorage([](bool ok, const std::string& why) {
    try {
      start(ok, why);
    } catch (const std::exception& e) {
      elimia::Log::error(std::string("page: the game cannot start: ") + e.what());
      EM_ASM(
          {
            if (Module.onStartFailed) Module.onStartFailed(UTF8ToString($0));
          },
          e.what());
    }
  });
  return 0;
}
