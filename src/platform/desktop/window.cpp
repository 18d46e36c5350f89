// The SDL2 window, its OpenGL context and ImGui, and the engine system that pumps the window's
// events at the input step and shows each frame at the end of Engine::frame.
#include "platform/desktop/window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <vector>

#include "platform/ads/ad_platform.h"
#include "platform/audio/audio.h"
#include "platform/automation/automation.h"
#include "platform/core/application.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/desktop/gl_api.h"
#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/mixer_audio.h"
#include "platform/render/minimap.h"
#include "platform/render/rendering.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace elimia {

namespace {

using Clock = std::chrono::steady_clock;

// Null when there is no advertisement platform or the one in use has no simulated side; the
// callers here take that as "no advertisement".
SimulatedAds* simulatedAds() {
  AdPlatform* p = AdPlatform::find();
  return p ? p->simulated() : nullptr;
}

// Where the shown advertisement's buttons sit, in ImGui's coordinates (top-left origin).
struct AdLayout {
  ImVec2 closeMin, closeMax, skipMin, skipMax;
  float unit;
};
// Drawing and tapping both take the buttons from here, so what is seen is what can be hit. The
// unit is 1 at 1280x720 and follows the tighter side: at 1920x1080 it is 1.5, which puts Close at
// x 1584 to 1884 and y 36 to 144.
AdLayout adLayout(int width, int height) {
  const float u = static_cast<float>(std::min(width, height * 16 / 9)) / 1280.0f;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  AdLayout l;
  l.unit = u;
  l.closeMin = ImVec2(w - 24 * u - 200 * u, 24 * u);
  l.closeMax = ImVec2(w - 24 * u, 24 * u + 72 * u);
  l.skipMin = ImVec2(24 * u, h - 24 * u - 72 * u);
  l.skipMax = ImVec2(24 * u + 200 * u, h - 24 * u);
  return l;
}
// The right and bottom edges lie outside, so rectangles that touch never share a point.
bool inside(ImVec2 a, ImVec2 b, float x, float y) {
  return x >= a.x && x < b.x && y >= a.y && y < b.y;
}

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Fonts: the assets folder's "fonts/NAME.ttf" when it holds one, else Debian's DejaVu fonts
// (fonts-dejavu-core).
std::filesystem::path fontFile(const std::string& name) {
  const std::filesystem::path shipped = assetDirectory() / "fonts" / (name + ".ttf");
  // The fallback path is returned without a test; DesktopWindow::open gives up when the fonts then
  // fail to load.
  if (std::filesystem::exists(shipped)) return shipped;
  return std::filesystem::path("/usr/share/fonts/truetype/dejavu") / (name + ".ttf");
}

// The window's part of every frame, as an engine system: events at the input step (before the
// input system reads its queue), drawing and showing at the end of the frame.
class DesktopSystem final : public EngineSystem {
 public:
  // Keeps a reference, so the window must live as long as the engine goes on calling this system.
  explicit DesktopSystem(DesktopWindow& w) : window(w) {}
  SystemPhase phase() const override { return SystemPhase::Device; }
  void input() override { window.pumpEvents(); }
  void endFrame() override { window.finishFrame(); }
  // Under an advertisement the window still takes its taps and draws it; nothing else runs.
  void heldFrame(double) override {
    window.pumpEvents();
    window.finishFrame();
  }
  void holdChanged(bool held) override {
    // Only the start of a hold lets go of keys and pointers; on its end there is nothing to undo
    // here.
    if (held) window.releaseInput();
  }
  void sceneReplaced() override { window.resetStats(); }
  DesktopWindow& window;
};

// The driver's `screenshot` writes the frame the window shows.
[[maybe_unused]] const bool kDriverHooks = addAutomationPlugin([](AutomationHooks& h, Engine& e) {
  auto* s = e.system<DesktopSystem>();
  // An engine without a desktop window keeps its hooks as they were.
  if (!s) return;
  DesktopWindow* w = &s->window;
  h.screenshot = [w](const std::filesystem::path& file) {
    std::string error;
    // screenshot reports failure by its return value and a text; the driver gets it as an
    // exception.
    if (!w->screenshot(file, error)) throw AutomationFailure(error);
  };
  h.ignoreLiveInput = [w] { w->ignoreLiveInput(); };
});

}  // namespace

// Builds the window in the order its parts depend on each other: SDL, window, OpenGL context,
// ImGui with its fonts, then the settings from the environment. On failure it returns null with
// the reason in `error`. The engine comes later, through attach.
std::unique_ptr<DesktopWindow> DesktopWindow::open(const WindowOptions& options,
                                                   std::string& error) {
  // Touch stays touch and the mouse stays the mouse: each is fed to the engine once.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // A full-screen window stays up when another window takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  // A video driver named in the environment is taken as a deliberate choice, so the two checks for
  // a missing screen are skipped and even "offscreen" is accepted. An empty value counts as not
  // set.
  const bool asked = forced && *forced;
#if defined(__linux__) && !defined(__ANDROID__)
  // A Linux desktop shows windows through X11 or Wayland; without either there is no screen
  // (SDL would otherwise settle for an invisible off-screen window).
  auto set = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
  if (!asked && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
    error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return nullptr;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!asked && (driver == "offscreen" || driver == "dummy")) {
    // No DesktopWindow exists yet whose destructor would quit SDL, so it is done here.
    SDL_Quit();
    error = "no display to open a window on (SDL found only its " + driver + " video driver)";
    return nullptr;
  }
  // From here on an early return destroys the object, and its destructor quits SDL; the branches
  // below must not do it themselves.
  std::unique_ptr<DesktopWindow> w(new DesktopWindow());
  w->suspendOnFocusLoss_ = options.suspendOnFocusLoss;
#if defined(ELIMIA_GLES)
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // With high density allowed the drawable can have more pixels than the window has points;
  // resized keeps the ratio between them.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
  if (!w->window_) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string("no OpenGL 3.3 context (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // -1 asks for adaptive sync, which shows a late frame at once instead of waiting for the next
  // refresh. Drivers without it return an error, and plain sync is used.
  if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!options.vsync) SDL_GL_SetSwapInterval(0);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing is written next to the game
  ImGui::StyleColorsDark();
  w->imgui_ = true;
  // The fonts go into ImGui's atlas before the first ImGui frame, because the atlas is built from
  // what has been added by then.
  if (!w->painter_.loadFonts(fontFile("DejaVuSans"), fontFile("DejaVuSans-Bold"), error))
    return nullptr;
  ImGui_ImplSDL2_InitForOpenGL(w->window_, w->context_);
  ImGui_ImplOpenGL3_Init(gl::imguiGlslVersion());

  w->pictures_ = std::make_unique<PictureCache>(assetDirectory() / "pictures");
  const char* stats = std::getenv("ELIMIA_FRAME_STATS");
  // Any value but an empty one or "0" turns measuring on.
  w->measure_ = stats && *stats && std::string(stats) != "0";
  // "dynamic" keeps the size following the frame time, and a number fixes it. The number must use
  // up the whole text: "0.5" is taken, while "0.5x" and "2" are logged and ignored. An accepted
  // value also sets scaleFromEnvironment_, which makes keepFullRenderScale do nothing.
  if (const char* scale = std::getenv("ELIMIA_RENDER_SCALE"); scale && *scale) {
    const std::string v = scale;
    char* end = nullptr;
    const float fixed = std::strtof(scale, &end);
    if (v == "dynamic") {
      w->scaleFromEnvironment_ = true;
    } else if (end && *end == 0 && fixed >= 0.25f && fixed <= 1) {
      w->scaleFromEnvironment_ = true;
      w->dynamicScale_ = false;
      w->fixedScale_ = fixed;
    } else {
      Log::error(
          "window: ELIMIA_RENDER_SCALE must be \"dynamic\" or a share from 0.25 to 1, "
          "found \"" +
          v + "\"; the 3D view's size follows the frame time");
    }
  }
  // Neither engine nor renderer is attached yet, so this only fills in the size, the pixel ratio
  // and the input's geometry; attach needs the size for the renderer.
  w->resized();
  SDL_RaiseWindow(w->window_);
  return w;
}

// Takes things down in the reverse order of open. ImGui's backends and the pictures hold OpenGL
// objects, so they go while the context still exists, and the context goes before its window.
DesktopWindow::~DesktopWindow() {
  if (imgui_) {
    if (context_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext();
  }
  pictures_.reset();
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

// Reads both sizes again: the window's in points, which mouse events use, and the drawable's in
// pixels, which all drawing uses. A window 1280 points wide with a drawable of 2560 pixels gives a
// ratio of 2. It can be called at any time, since each part not yet attached is skipped.
void DesktopWindow::resized() {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  // At least one pixel, so that a window with no area does not pass a size of zero on.
  width_ = std::max(1, pw);
  height_ = std::max(1, ph);
  pixelsPerPoint_ = w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1;
  input_.setGeometry(width_, height_, w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1);
  if (renderer_) renderer_->setScreenSize(width_, height_);
  if (engine_) UiSystem::get().setScreenSize(width_, height_);
}

// Connects the window to an engine: its system, the renderer, the sound and the opener of links. A
// renderer or sound that fails to start is logged and left out, and the game runs on without it;
// that is why renderer_ is tested before each use.
void DesktopWindow::attach(Engine& engine) {
  engine_ = &engine;
  engine.addSystem<DesktopSystem>(*this);
  auto renderer = std::make_unique<GlRenderer>(*pictures_, width_, height_);
  std::string error;
  if (!renderer->init(error)) {
    Log::error("renderer: " + error);
  } else {
    // Graphics takes ownership two lines on; the plain pointer is kept for the window's own calls
    // and has to be taken before the move.
    renderer_ = renderer.get();
    renderer_->measure = measure_;
    Graphics::get().setBackend(std::move(renderer));
    renderer_->qualityChanged(Graphics::get().currentQuality(), true);
  }
  auto glText = [](GLenum e) {
    // glGetString returns null when it fails, which a std::string cannot be built from.
    const GLubyte* t = glGetString(e);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("?");
  };
  Log::info("window: " + std::to_string(width_) + "x" + std::to_string(height_) + ", OpenGL " +
            glText(GL_VERSION) + ", " + glText(GL_RENDERER));
  if (std::unique_ptr<MixerAudio> audio = MixerAudio::open(error)) {
    AudioSystem& a = AudioSystem::get();
    a.setBackend(std::move(audio));
  } else {
    Log::info("audio: " + error + "; playing without sound");
  }
  Application::get().setUrlOpener(std::make_unique<SpawnUrlOpener>());
  // Once more, now that engine_ is set: this is the call that gives the UI its first screen size.
  resized();
}

// Shared by the normal pump and both suspended loops, so the window's state is followed in the
// same way whether or not the game runs. It first updates minimised_ and focused_, then passes the
// result on to the engine.
void DesktopWindow::handleWindowEvent(const SDL_Event& e) {
  switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      // SDL may send both events for one change of size; running resized twice gives the same
      // result.
      resized();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      minimised_ = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
      minimised_ = false;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      focused_ = false;
      if (engine_) InputSystem::get().reportLifecycle("focus-lost");
      // The release of a key held now would go to another window, and the key would seem stuck on
      // return.
      if (liveInput_) input_.releaseAll();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focused_ = true;
      if (engine_) InputSystem::get().reportLifecycle("focus-gained");
      break;
    case SDL_WINDOWEVENT_CLOSE:
      if (engine_) engine_->quit();
      break;
    default:
      break;
  }
  // In the background the game holds as it does under an advertisement: one hold for both.
  if (engine_ && holdsInBackground_) engine_->hold(HoldReason::Background, suspended());
}

// Switching it on while the window is already in the background starts the hold at once, without
// waiting for the next window event; switching it off ends a hold that is running.
void DesktopWindow::holdInBackground(bool on) {
  holdsInBackground_ = on;
  if (engine_) engine_->hold(HoldReason::Background, on && suspended());
}

void DesktopWindow::releaseInput() {
  input_.releaseAll();
}

// Fixes the 3D view at full size from now on, unless ELIMIA_RENDER_SCALE was given a valid value,
// which takes precedence.
void DesktopWindow::keepFullRenderScale() {
  if (scaleFromEnvironment_) return;
  dynamicScale_ = false;
  fixedScale_ = 1;
  if (renderer_) renderer_->setRenderScale(1);
}

float DesktopWindow::renderScale() const {
  return renderer_ ? renderer_->renderScale() : 1.0f;
}

// Offers each event to its takers in a fixed order, and the first that uses it ends the search:
// quitting and window changes, the shortcuts, a covering advertisement, the dropdown, then the
// game's input. The first group stands before the test of liveInput_, so the window can still be
// closed and resized while live input is ignored.
void DesktopWindow::pumpEvents() {
  // finishFrame measures from here to the shown picture to choose the size of the 3D view.
  frameStart_ = Clock::now();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (imgui_) ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_QUIT) {
      if (engine_) engine_->quit();
      continue;
    }
    if (e.type == SDL_WINDOWEVENT) {
      handleWindowEvent(e);
      continue;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL)) {
      if (engine_) engine_->quit();
      continue;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F8) {
      // Only noted here; finishFrame makes the report. Ignoring key repeats gives one report
      // however long the key is held.
      if (!e.key.repeat && bugReport_) bugReportDue_ = true;
      continue;
    }
    if (!liveInput_) continue;
    // A shown advertisement covers the game and takes every tap and click.
    SimulatedAds* ads = simulatedAds();
    if (ads && ads->covering()) {
      // Mouse positions come in points and are scaled to pixels. Finger positions further down are
      // shares of the window from 0 to 1, so they are multiplied by the drawable's size instead.
      const float k = pixelsPerPoint_;
      if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT &&
          e.button.which != SDL_TOUCH_MOUSEID)
        tapAdvertisement(static_cast<float>(e.button.x) * k, static_cast<float>(e.button.y) * k);
      // The back key closes it once it offers to close.
      if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        if (std::optional<ShownAdvertisement> a = ads->shown(); a && a->canClose) {
          InputSystem::get().reportLifecycle("ad-close");
          ads->close();
        }
        // Escape is swallowed even while the advertisement cannot be closed yet, so the game does
        // not see it.
        continue;
      }
      if (e.type == SDL_FINGERUP)
        tapAdvertisement(e.tfinger.x * static_cast<float>(width_),
                         e.tfinger.y * static_cast<float>(height_));
      // The game is held under it: keys and pointers do not queue up for it either.
      if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
          e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEWHEEL || e.type == SDL_FINGERDOWN ||
          e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION || e.type == SDL_KEYDOWN ||
          e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT)
        continue;
    }
    if (dropdownEvent(e)) continue;
    // The second argument tells the input system whether ImGui wants the mouse for itself.
    input_.handle(e, imgui_ && ImGui::GetIO().WantCaptureMouse);
  }
  if (liveInput_) input_.refreshHolds();
}

// Blocks until the window is no longer suspended or the engine is asked to quit. pollSuspended is
// the variant that returns at once.
void DesktopWindow::waitWhileSuspended() {
  if (!suspended()) return;
  // The engine's hold (set with the window's state) has paused the sound and let go of the
  // keys; here the loop only sleeps until the window is back.
  if (engine_) InputSystem::get().reportLifecycle("suspend");
  if (liveInput_) input_.releaseAll();
  SDL_Event e;
  while (suspended() && !(engine_ && engine_->quitRequested())) {
    // The timeout brings the loop back to its condition at least about every 200 ms, so a quit
    // requested without an event is noticed too. Events other than quit and window changes are
    // dropped.
    if (!SDL_WaitEventTimeout(&e, 200)) continue;
    if (e.type == SDL_QUIT) {
      if (engine_) engine_->quit();
    } else if (e.type == SDL_WINDOWEVENT) {
      handleWindowEvent(e);
    }
  }
  if (engine_) InputSystem::get().reportLifecycle("resume");
}

// For a loop that has to keep running: handles what is waiting, adjusts the sound and says whether
// the window is suspended. holdingAudio_ records that the pause was made here, so pausing and
// resuming each happen once per stay in the background.
bool DesktopWindow::pollSuspended() {
  // In normal running the queue is left alone, because events taken here would be lost to
  // pumpEvents.
  if (suspended() || holdingAudio_) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) {
        if (engine_) engine_->quit();
      } else if (e.type == SDL_WINDOWEVENT) {
        handleWindowEvent(e);
      }
    }
  }
  AudioSystem& audio = AudioSystem::get();
  if (suspended() && !holdingAudio_) {
    // Sound that the game had already paused must stay paused on return, so the earlier state is
    // kept and restored instead of simply switching the sound on.
    audioWasPaused_ = audio.paused();
    audio.setPaused(true);
    input_.releaseAll();
    holdingAudio_ = true;
  } else if (!suspended() && holdingAudio_) {
    audio.setPaused(audioWasPaused_);
    holdingAudio_ = false;
  }
  return suspended();
}

// Runs after each drawn graphic and acts only on the map's frame, so later graphics still cover
// the map. `top` is the frame's upper edge measured from the top of the screen, while the
// rectangle itself counts from the bottom.
void DesktopWindow::drawMinimap(ImDrawList& dl, const UiSystem::DrawItem& item, float top) {
  Minimap* map = Minimap::Instance.get();
  if (!map || !renderer_ || !map->isActiveAndEnabled()) return;
  if (map->frame.get() != &item.graphic->object()) return;
  const ScreenRect r = item.rect;
  // A frame of 200x200 pixels gets an inset of 6 and a map of 188 a side; below 100 wide the inset
  // stays at 3.
  const float inset = std::max(3.0f, r.width * 0.03f);
  const float x0 = r.x + inset, y0 = top + inset;
  const float side = std::min(r.width, r.height) - inset * 2;
  if (side < 8) return;
  // The heading is in degrees: 0 makes +z the map's up, 90 makes it +x.
  const float h = map->heading() * 3.14159265f / 180;
  // The map is rendered to a texture right now, whereas the image added below is only a command
  // that ImGui carries out at the end of drawOverlay.
  const GLuint tex = renderer_->drawTopDown(map->center(), map->radius,
                                            {std::sin(h), 0, std::cos(h)}, static_cast<int>(side));
  // The texture's first row is the bottom of the map.
  dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), ImVec2(x0, y0),
              ImVec2(x0 + side, y0 + side), ImVec2(0, 1), ImVec2(1, 0),
              IM_COL32(255, 255, 255, static_cast<int>(255 * clamp01(item.alpha))));
  const ImVec2 c(x0 + side / 2, y0 + side / 2);
  for (const MinimapIcon& icon : map->icons()) {
    // On a map of 200 pixels an icon of size 1 has a radius of 7; small ones stop at 3 to stay
    // visible.
    const float rad = std::max(3.0f, side * 0.035f * icon.style.size);
    const Color k = icon.style.color;
    const ImU32 fill = IM_COL32(static_cast<int>(k.r * 255), static_cast<int>(k.g * 255),
                                static_cast<int>(k.b * 255), 255);
    if (icon.onEdge) {
      // Off the map: an arrow on the edge, pointing the way to it.
      const float len = std::hypot(icon.position.x, icon.position.y);
      // The direction is brought to length 1. An icon exactly at the centre has none, so its arrow
      // points up instead of dividing by zero.
      const float dx = len > 1e-6f ? icon.position.x / len : 0,
                  dy = len > 1e-6f ? -icon.position.y / len : -1;  // screen y grows down
      // The tip ends 0.2 radii inside the edge. With a side of 200 and a radius of 7 the reach is
      // 88.8, the tip lies 98.6 from the centre and the base 81.8.
      const float reach = side / 2 - rad * 1.6f;
      const ImVec2 tip(c.x + dx * (reach + rad * 1.4f), c.y + dy * (reach + rad * 1.4f));
      const ImVec2 base(c.x + dx * (reach - rad), c.y + dy * (reach - rad));
      const ImVec2 l(base.x - dy * rad * 1.2f, base.y + dx * rad * 1.2f),
          r(base.x + dy * rad * 1.2f, base.y - dx * rad * 1.2f);
      dl.AddTriangleFilled(tip, l, r, IM_COL32(20, 10, 30, 220));
      // Drawn over the dark triangle with its tip pulled back by 1.5 pixels, which leaves a dark
      // point showing.
      dl.AddTriangleFilled(ImVec2(tip.x - dx * 1.5f, tip.y - dy * 1.5f), l, r, fill);
      continue;
    }
    // Positions run from -1 to 1 across the map with y up: on a side of 200, (0.5, 0.5) lands 50
    // pixels right of the centre and 50 above it.
    const ImVec2 p(c.x + icon.position.x * side / 2, c.y - icon.position.y * side / 2);
    dl.AddCircleFilled(p, rad + 1.5f, IM_COL32(20, 10, 30, 220));
    dl.AddCircleFilled(p, rad, fill);
  }
  // The north mark on the edge: up on a north-up map, turning with a map that turns.
  const Vec2 n = map->north();
  const float nr = std::max(7.0f, side * 0.06f);
  // The centre of the mark is moved in by its own radius, so the disc touches the edge without
  // crossing it.
  const ImVec2 np(c.x + n.x * (side / 2 - nr), c.y - n.y * (side / 2 - nr));
  dl.AddCircleFilled(np, nr, IM_COL32(20, 10, 30, 230));
  painter_.drawText(dl, "N", "Bold", nr * 1.5f, UiTextAlign::MiddleCenter, np.x - nr, np.y - nr,
                    nr * 2, nr * 2, {1, 0.91f, 0.96f, 1}, 1);
  // The player at the centre, pointing the way the map's up is: her heading on a map that turns
  // with her.
  dl.AddTriangleFilled(
      ImVec2(c.x, c.y - side * 0.05f), ImVec2(c.x - side * 0.035f, c.y + side * 0.035f),
      ImVec2(c.x + side * 0.035f, c.y + side * 0.035f), IM_COL32(255, 255, 255, 255));
  dl.AddRect(ImVec2(x0, y0), ImVec2(x0 + side, y0 + side), IM_COL32(255, 233, 245, 200), 0, 0,
             2.0f);
}

// Draws everything flat over the finished 3D picture. The background list holds the UI; the
// foreground list lies above it and fills in call order, so the dropdown, the immediate GUI and
// the advertisement each cover what came before.
void DesktopWindow::drawOverlay() {
  const Clock::time_point t0 = Clock::now();
  // The 3D passes may leave another target or viewport set, and this must go to the window itself.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The painter works in the drawable's pixels; on a screen of several pixels per point (a
  // phone's, a high-density monitor) ImGui's own display would clip everything past the
  // window's size in points.
  ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
  ImGui::GetIO().DisplayFramebufferScale = ImVec2(1, 1);
  ImGui::NewFrame();
  if (UiSystem* ui = UiSystem::find()) {
    painter_.draw(*ImGui::GetBackgroundDrawList(), *ui, *pictures_,
                  [this](ImDrawList& dl, const UiSystem::DrawItem& item, float top) {
                    drawMinimap(dl, item, top);
                  });
  }
  drawDropdown(*ImGui::GetForegroundDrawList());
  if (const ImmediateGui* gui = ImmediateGui::find())
    painter_.drawGui(*ImGui::GetForegroundDrawList(), *gui);
  drawAdvertisement(*ImGui::GetForegroundDrawList());
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (measure_) {
    // OpenGL calls return before the work is done. Waiting for it puts the cost into this figure,
    // but it slows the frame, so it happens only when measuring.
    glFinish();
    stats_.ui += secondsSince(t0);
  }
}

// Banners are drawn whether or not a full-screen advertisement is up; the result is true only for
// the latter.
bool DesktopWindow::drawAdvertisement(ImDrawList& dl) {
  SimulatedAds* ads = simulatedAds();
  if (!ads) return false;
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  const AdLayout l = adLayout(width_, height_);
  const float u = l.unit;
  // Banners: a strip of 320x50 (scaled) at the place the game asked for.
  for (const ShownBanner& b : ads->banners()) {
    const BannerBox box = bannerBox(b, width_, height_);
    const float bw = box.width, bh = box.height, x = box.x, y = box.y;
    dl.AddRectFilled(ImVec2(x, y), ImVec2(x + bw, y + bh), IM_COL32(245, 245, 250, 235));
    dl.AddRect(ImVec2(x, y), ImVec2(x + bw, y + bh), IM_COL32(120, 120, 140, 255));
    painter_.drawText(dl, "Simulated banner - " + b.network, "Bold", 20 * u,
                      UiTextAlign::MiddleCenter, x, y, bw, bh, {0.2f, 0.2f, 0.3f, 1}, 1);
  }
  const std::optional<ShownAdvertisement> shown = ads->shown();
  if (!shown) return false;
  dl.AddRectFilled(ImVec2(0, 0), ImVec2(w, h), IM_COL32(18, 12, 34, 255));
  if (const Picture* art = pictures_->get("splash")) {
    // The art keeps 16:9 and is limited by both the width and the unit: at 1920x1080 it is
    // 1152x648, starting at (384, 216).
    const float aw = std::min(w * 0.6f, 640 * u * 1.2f), ah = aw * 9 / 16;
    const ImVec2 a((w - aw) / 2, h * 0.5f - ah * 0.5f);
    dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(art->texture)), a,
                ImVec2(a.x + aw, a.y + ah), ImVec2(0, 0), ImVec2(1, 1),
                IM_COL32(255, 255, 255, 120));
  }
  const Color light{1, 0.91f, 0.96f, 1}, soft{0.8f, 0.72f, 1, 1};
  painter_.drawText(dl, "Simulated advertisement", "Bold", 56 * u, UiTextAlign::MiddleCenter, 0,
                    h * 0.25f - 40 * u, w, 80 * u, light, 1);
  painter_.drawText(
      dl, shown->network + (shown->rewarded ? " - rewarded video" : " - interstitial"), "Bold",
      32 * u, UiTextAlign::MiddleCenter, 0, h * 0.25f + 40 * u, w, 50 * u, soft, 1);
  // Rounded up, so 2.1 seconds left reads 3 and the count reaches 0 only when the time is over.
  const int left = static_cast<int>(std::ceil(std::max(0.0, shown->secondsLeft)));
  std::string line;
  // The order decides: a rewarded one that can be skipped shows the time to its reward, otherwise
  // one that cannot be closed shows its wait, and "Reward earned" is left for a rewarded one that
  // can be closed.
  if (shown->rewarded && shown->canSkip)
    line = "The reward comes in " + std::to_string(left) + " s";
  else if (!shown->canClose)
    line = "Close in " + std::to_string(left) + " s";
  else
    line = shown->rewarded ? "Reward earned" : "";
  painter_.drawText(dl, line, "Bold", 30 * u, UiTextAlign::MiddleCenter, 0, h * 0.8f, w, 50 * u,
                    light, 1);
  auto button = [&](ImVec2 a, ImVec2 b, const char* text) {
    dl.AddRectFilled(a, b, IM_COL32(255, 122, 182, 255), 14 * u);
    painter_.drawText(dl, text, "Bold", 30 * u, UiTextAlign::MiddleCenter, a.x, a.y, b.x - a.x,
                      b.y - a.y, {0.106f, 0.078f, 0.188f, 1}, 1);
  };
  if (shown->canClose) button(l.closeMin, l.closeMax, "Close");
  if (shown->canSkip) button(l.skipMin, l.skipMax, "Skip");
  return true;
}

// Takes drawable pixels from the top left, as adLayout does. A button reacts only while
// drawAdvertisement would show it. The two sit at opposite corners and cannot overlap, since the
// height is at least 720 units, so one tap never does both.
void DesktopWindow::tapAdvertisement(float x, float y) {
  SimulatedAds* ads = simulatedAds();
  if (!ads) return;
  const std::optional<ShownAdvertisement> shown = ads->shown();
  if (!shown) return;
  const AdLayout l = adLayout(width_, height_);
  if (shown->canClose && inside(l.closeMin, l.closeMax, x, y)) {
    InputSystem::get().reportLifecycle("ad-close");
    ads->close();
  }
  if (shown->canSkip && inside(l.skipMin, l.skipMax, x, y)) {
    InputSystem::get().reportLifecycle("ad-skip");
    ads->skip();
  }
}

// The rectangle of one option, with the origin at the bottom left, or an empty one when no list is
// open. dropdownEvent tests taps against the same rows that drawDropdown paints.
ScreenRect DesktopWindow::dropdownRow(int index) const {
  const UiDropdown* d = openDropdown_.get();
  if (!d) return {};
  const ScreenRect r =
      d->object().getComponent<UiRect>() ? screenRectOf(d->object()) : ScreenRect{};
  const int n = static_cast<int>(d->options.size());
  const float h = r.height;
  // The list opens downwards if all rows fit, else upwards, with the first option on top both
  // ways. For 3 rows of 30 under a box at y 100, row 0 is at 70 and row 2 at 10; for a box at y 50
  // they are at 140 and 80.
  const bool below = r.y - h * static_cast<float>(n) >= 0;
  const float y = below ? r.y - h * static_cast<float>(index + 1)
                        : r.yMax() + h * static_cast<float>(n - 1 - index);
  return {r.x, y, r.width, h};
}

// Returns true when the event is used up and must not reach the game. That is so only while a list
// is open; the press and release that open one are passed on as well.
bool DesktopWindow::dropdownEvent(const SDL_Event& e) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_FINGERDOWN;
  const bool up = e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERUP;
  if (!down && !up) return false;
  if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
      (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT))
    return false;
  Vec2 p;
  if (e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP) {
    // Both branches turn y over, because SDL counts from the top and the UI from the bottom: a
    // finger at 0.25 on a height of 1080 becomes 810.
    p = {e.tfinger.x * static_cast<float>(width_), (1 - e.tfinger.y) * static_cast<float>(height_)};
  } else {
    p = {static_cast<float>(e.button.x) * pixelsPerPoint_,
         static_cast<float>(height_) - static_cast<float>(e.button.y) * pixelsPerPoint_};
  }
  if (UiDropdown* open = openDropdown_.get()) {
    // The open list takes the tap: an option picks it, anywhere else closes the list.
    if (up) {
      for (int i = 0; i < static_cast<int>(open->options.size()); ++i)
        if (dropdownRow(i).contains(p) && open->isInteractable()) open->setValue(i);
      openDropdown_ = {};
    }
    // The press is used up along with the release, so a control under the open list is not pressed
    // through it.
    return true;
  }
  UiSystem* ui = UiSystem::find();
  UiGraphic* hit = ui ? ui->raycast(p) : nullptr;
  // The ray usually meets a part of the dropdown, such as its label, so the search goes up through
  // the parents.
  UiDropdown* under = hit ? hit->object().getComponentInParent<UiDropdown>() : nullptr;
  if (down) {
    // A press only remembers the dropdown. It opens on a release over the same one, so sliding off
    // before letting go cancels it. A press elsewhere clears the memory.
    pressedDropdown_ =
        under && under->isInteractable() ? Ref<UiDropdown>(under) : Ref<UiDropdown>{};
  } else if (under && under == pressedDropdown_.get() && under->isInteractable() &&
             !under->options.empty()) {
    openDropdown_ = Ref<UiDropdown>(under);
    pressedDropdown_ = {};
  }
  return false;
}

void DesktopWindow::drawDropdown(ImDrawList& dl) {
  UiDropdown* d = openDropdown_.get();
  if (!d) return;
  // A dropdown that was disabled or is no longer under a canvas closes its list here, before a row
  // is drawn.
  if (!d->isInteractable() || !rootCanvasOf(d->object())) {
    openDropdown_ = {};
    return;
  }
  const float h = static_cast<float>(height_);
  for (int i = 0; i < static_cast<int>(d->options.size()); ++i) {
    const ScreenRect r = dropdownRow(i);
    const float top = h - r.yMax();
    const bool chosen = i == d->value();
    dl.AddRectFilled(ImVec2(r.x, top), ImVec2(r.xMax(), top + r.height),
                     chosen ? IM_COL32(255, 122, 182, 250) : IM_COL32(42, 31, 74, 250));
    dl.AddRect(ImVec2(r.x, top), ImVec2(r.xMax(), top + r.height), IM_COL32(205, 184, 255, 255));
    painter_.drawText(dl, d->options[static_cast<std::size_t>(i)], "Bold", r.height * 0.5f,
                      UiTextAlign::MiddleCenter, r.x, top, r.width, r.height,
                      chosen ? Color{0.106f, 0.078f, 0.188f, 1} : Color{1, 0.91f, 0.96f, 1}, 1);
  }
}

void DesktopWindow::resetStats() {
  // A new scene starts at full size; its own frames decide from there.
  renderScale_.reset();
  if (renderer_ && dynamicScale_) renderer_->setRenderScale(renderScale_.scale());
  stats_ = {};
  runStart_ = {};
  // With no last finish the next frame counts as a first one again: finishFrame leaves it out and
  // takes new starting values from the renderer.
  lastFinish_ = {};
}

void DesktopWindow::setTitle(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
}

// Ends a frame: a due bug report, the overlay, the swap, then the size of the 3D view and the
// statistics. The clock for presenting starts after the overlay, whose time drawOverlay counts
// itself.
void DesktopWindow::finishFrame() {
  if (bugReportDue_) {
    // Cleared before the call, so one key press makes one report even if the callback leads back
    // here.
    bugReportDue_ = false;
    if (bugReport_) bugReport_();
  }
  drawOverlay();
  const Clock::time_point t0 = Clock::now();
  SDL_GL_SwapWindow(window_);
  if (renderer_) {
    // From this frame's input step to its picture shown: what the 3D view's size answers to.
    if (dynamicScale_ && frameStart_ != Clock::time_point{}) {
      renderScale_.frame(secondsSince(frameStart_));
      renderer_->setRenderScale(renderScale_.scale());
    } else if (!dynamicScale_) {
      // Set again each frame, which also brings a scale read in open to a renderer that was
      // attached later.
      renderer_->setRenderScale(fixedScale_);
    }
  }
  if (measure_) {
    stats_.present += secondsSince(t0);
    const Clock::time_point now = Clock::now();
    if (lastFinish_ != Clock::time_point{}) {
      ++stats_.frames;
      // Measured from the end of one frame to the end of the next, so time spent outside the
      // window's own work is included.
      stats_.total += std::chrono::duration<double>(now - lastFinish_).count();
      if (renderer_) {
        // The renderer's figures keep growing, so the values saved at the first frame are taken
        // off.
        stats_.draw3d = renderer_->drawSeconds - firstDraw_;
        stats_.counts = renderer_->counts().minus(firstCounts_);
      }
      // Frames are cut into runs of kSlowestFrames that follow each other without overlap, and the
      // slowest run is kept with its share of each cost. Of runs taking 0.5, 0.7 and 0.6 seconds
      // the second stays.
      if (stats_.frames - runStart_.frames == FrameStats::kSlowestFrames) {
        const double total = stats_.total - runStart_.total;
        if (total > stats_.slowTotal) {
          stats_.slowFrames = FrameStats::kSlowestFrames;
          stats_.slowTotal = total;
          stats_.slowDraw3d = stats_.draw3d - runStart_.draw3d;
          stats_.slowUi = stats_.ui - runStart_.ui;
          stats_.slowPresent = stats_.present - runStart_.present;
          stats_.slowCounts = stats_.counts.minus(runStart_.counts);
        }
        // The whole state is copied as the start of the next run, whose costs are found by
        // subtracting it.
        runStart_ = stats_;
      }
    } else {
      // The first frame (scene building, shader compiling) is left out.
      stats_.ui = stats_.present = 0;
      if (renderer_) {
        firstDraw_ = renderer_->drawSeconds;
        firstCounts_ = renderer_->counts();
      }
    }
    lastFinish_ = now;
  }
}

bool DesktopWindow::screenshot(const std::filesystem::path& file, std::string& error) {
  // What the window shows is the current state: draw it again into the back buffer, read it
  // and show it.
  if (Graphics* g = Graphics::find()) g->render();
  drawOverlay();
  glFinish();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width_) * height_ * 4);
  // Rows must follow each other without padding, as the writer is told width * 4 bytes a row; an
  // alignment of 8 would pad rows of an odd width.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Shown only after reading, because the back buffer's contents are undefined once swapped.
  SDL_GL_SwapWindow(window_);
  // Blending can leave alpha below 255 in the buffer, which would make the picture partly
  // transparent.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  if (file.has_parent_path()) {
    std::error_code ec;
    // A failure here is not reported by itself; writing the file then fails and gives the error.
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  // OpenGL returns the bottom row first and PNG stores the top row first. The setting is global to
  // the library and stays on for later writes.
  stbi_flip_vertically_on_write(1);
  if (!stbi_write_png(file.string().c_str(), width_, height_, 4, pixels.data(), width_ * 4)) {
    error = "cannot write the screenshot " + file.string();
    return false;
  }
  return true;
}

}  // namespace elimia
