// The desktop window: SDL2 window with an OpenGL 3.3 core context, Dear ImGui, the OpenGL
// rendering backend, the UI painter, the SDL2_mixer audio backend and the input feed. attach()
// plugs it into an engine as a system: at the input step it hands the window's events to the
// input system, and at the end of every Engine::frame it draws the UI over the 3D passes and
// shows the frame. The same Engine::frame runs headless and in the window; the executable's
// frame loop (or the automation driver) calls it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/refs.h"
#include "platform/desktop/desktop_input.h"
#include "platform/desktop/pictures.h"
#include "platform/desktop/render_counts.h"
#include "platform/desktop/ui_painter.h"
#include "platform/render/render_scale.h"

struct SDL_Window;

namespace elimia {

class GlRenderer;

struct WindowOptions {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  std::string title = "Elimia";
  bool vsync = true;
  // Whether losing the focus suspends the game as minimising does. A page leaves it off: a
  // browser takes the focus away for its own bars and menus while the game still shows, and
  // only a hidden page is a game sent to the background.
  bool suspendOnFocusLoss = true;
};

// Where the time of a frame went, for the measured runs (ELIMIA_FRAME_STATS=1): frames are
// timed from the end of one to the end of the next, since the last scene change; the GPU is waited
// for at the end of the 3D passes and of the UI, so that each part carries its own drawing.
struct FrameStats {
  long frames = 0;
  double total = 0, draw3d = 0, ui = 0, present = 0;  // seconds, summed
  // The slowest run of kSlowestFrames frames in a row (about a second: the busiest view on the
  // way), its parts summed likewise; slowFrames is 0 until one full run was timed.
  static constexpr long kSlowestFrames = 60;
  long slowFrames = 0;
  double slowTotal = 0, slowDraw3d = 0, slowUi = 0, slowPresent = 0;
  // What the renderer asked of the driver over the frames, and over the slowest run.
  RenderCounts counts, slowCounts;
};

class DesktopWindow {
 public:
  // Opens the window. Returns null with a one-line `error` when there is no display or no
  // OpenGL 3.3 context.
  static std::unique_ptr<DesktopWindow> open(const WindowOptions& options, std::string& error);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Installs the renderer, the audio backend, the URL opener and the per-frame system into the
  // engine. Call right after creating the engine, before anything else attaches the input
  // system, and before creating an automation driver (its screenshot hook comes from here).
  void attach(Engine& engine);

  // The window is minimised or lost the focus (where focus counts): the frame loop should stop
  // calling frames. The engine is held for it (HoldReason::Background) from the moment the window
  // hears of it, when holdInBackground is on (the desktop frame loop; a script runs the frames).
  bool suspended() const { return minimised_ || (suspendOnFocusLoss_ && !focused_); }
  // Waits until the window is back or the game is asked to quit.
  void waitWhileSuspended();
  // Lets go of every held key and button (the hold began).
  void releaseInput();
  // Whether the background holds the engine: on for the window's own frame loop; off (the
  // default) for a script, which decides the frames itself, and for a page's loop, which uses
  // pollSuspended.
  void holdInBackground(bool on);
  // The same without waiting, for a frame loop that must return to its caller (a page's):
  // takes the window's pending events; on the way into a suspension pauses the audio and lets
  // go of held input, on the way out gives the audio back. Returns suspended().
  bool pollSuspended();
  // Hidden or shown, told at once by whoever sees it first (a page's visibility handler runs
  // before the window's own event is taken from the queue); the same as a hidden or shown
  // window event.
  void setHidden(bool hidden) { minimised_ = hidden; }

  // A replay plays what was recorded: the keyboard, pointer and controllers no longer reach
  // the game (closing and resizing the window still work).
  void ignoreLiveInput() { liveInput_ = false; }
  // What F8 does: save a bug report (called at the end of the frame it was pressed in).
  void onBugReportKey(std::function<void()> f) { bugReport_ = std::move(f); }
  void setTitle(const std::string& title);

  // Draws the current state again and writes it as PNG; false with `error` on failure.
  bool screenshot(const std::filesystem::path& file, std::string& error);

  int width() const { return width_; }
  int height() const { return height_; }
  const FrameStats& stats() const { return stats_; }
  bool measuring() const { return measure_; }

  // Called by the engine system.
  void pumpEvents();
  void finishFrame();
  // The figures start again (a new scene: the measured run covers its last scene).
  void resetStats();

  // The 3D view's size follows the frame time (RenderScaleController: smaller while frames run
  // long, back to full size when they are short; the UI always at full size) unless it is
  // kept at full size, as a script's run keeps it so that its screenshots are the same from run
  // to run. ELIMIA_RENDER_SCALE overrides both: "dynamic", or a fixed share from 0.25 to 1.
  void keepFullRenderScale();
  float renderScale() const;

 private:
  DesktopWindow() = default;
  void handleWindowEvent(const union SDL_Event& e);
  void resized();
  void drawOverlay();
  void drawMinimap(struct ImDrawList& dl, const UiSystem::DrawItem& item, float top);
  // The shown simulated advertisement over everything; true when one covers the game.
  bool drawAdvertisement(struct ImDrawList& dl);
  // A tap while an advertisement covers the game: its buttons, or nothing.
  void tapAdvertisement(float x, float y);
  // Drop-down lists: a tap on one opens its options below it (above it near the bottom); the
  // next tap picks one or closes the list. Returns whether the event belonged to the list.
  bool dropdownEvent(const union SDL_Event& e);
  ScreenRect dropdownRow(int index) const;
  void drawDropdown(struct ImDrawList& dl);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool imgui_ = false;
  int width_ = 0, height_ = 0;
  float pixelsPerPoint_ = 1;  // drawable pixels per window coordinate
  bool minimised_ = false;
  bool focused_ = true;
  bool holdsInBackground_ = false;
  bool suspendOnFocusLoss_ = true;
  bool holdingAudio_ = false;    // pollSuspended paused the audio
  bool audioWasPaused_ = false;  // and this is what it gives back
  bool measure_ = false;
  bool liveInput_ = true;
  bool bugReportDue_ = false;
  std::function<void()> bugReport_;
  Engine* engine_ = nullptr;
  GlRenderer* renderer_ = nullptr;  // owned by the engine's Graphics
  std::unique_ptr<PictureCache> pictures_;
  UiPainter painter_;
  DesktopInput input_;
  FrameStats stats_;
  Ref<UiDropdown> pressedDropdown_;  // the list the pointer went down on
  Ref<UiDropdown> openDropdown_;     // the list whose options show
  std::chrono::steady_clock::time_point lastFinish_{};
  double firstDraw_ = 0;
  RenderCounts firstCounts_;
  RenderScaleController renderScale_;
  bool dynamicScale_ = true;
  bool scaleFromEnvironment_ = false;
  float fixedScale_ = 1;
  std::chrono::steady_clock::time_point frameStart_{};  // the input step of this frame
  FrameStats runStart_;  // the sums where the current run of frames began
};

}  // namespace elimia
