// The page's side of the web build: IndexedDB behind emscripten's file system for the store's
// folder, the visibility and back-gesture handlers, and the functions the page's script calls
// (elimia_web_*). JavaScript stays in the EM_JS blocks here and in web/index.html.
#include "platform/web/web_page.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <utility>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/desktop/window.h"
#include "platform/ui/ui.h"

namespace elimia::web {
namespace {

std::function<void(bool, const std::string&)> mountReady;
Preferences* kept = nullptr;
DesktopWindow* watched = nullptr;
bool copyPending = false;
bool copying = false;  // the browser's storage was mounted: copies go to it

}  // namespace

PageStatus& status() {
  static PageStatus s;
  return s;
}

}  // namespace elimia::web

// ---- JavaScript ----

// Mounts IDBFS and reads it in; reports through elimia_web_storage_result(0, ok, why).
EM_JS(void, elimia_js_mount, (const char* folder), {
  var path = UTF8ToString(folder);
  var report = function(ok, why) {
    Module.ccall("elimia_web_storage_result", null, [ "number", "number", "string" ],
                 [ 0, ok ? 1 : 0, why || "" ]);
  };
  try {
    FS.mkdirTree(path);
    FS.mount(IDBFS, {}, path);
  } catch (e) {
    report(false, String(e));
    return;
  }
  // Some browsers in private mode have no IndexedDB at all, or refuse to open it.
  if (typeof indexedDB == "undefined" || !indexedDB) {
    report(false, "the browser offers no IndexedDB");
    return;
  }
  FS.syncfs(
      true, function(err) { report(!err, err ? String(err.message || err.name || err) : ""); });
});

// Writes the folder to IndexedDB: one copy at a time, one more after it when asked during it.
// Reports each copy through elimia_web_storage_result(1, ok, why).
EM_JS(void, elimia_js_copy, (), {
  if (!Module.elimiaCopy) {
    var s = Module.elimiaStorage = {busy : false, again : false};
    Module.elimiaCopy = function() {
      if (s.busy) {
        s.again = true;
        return;
      }
      s.busy = true;
      var done = function(err) {
        s.busy = false;
        var why = "";
        if (err) why = err.name ? err.name + (err.message ? ": " + err.message : "") : String(err);
        Module.ccall("elimia_web_storage_result", null, [ "number", "number", "string" ],
                     [ 1, err ? 0 : 1, why ]);
        if (s.again) {
          s.again = false;
          Module.elimiaCopy();
        }
      };
      try {
        FS.syncfs(false, done);
      } catch (e) {
        done(e);
      }
    };
  }
  Module.elimiaCopy();
});

EM_JS(int, elimia_js_copy_pending, (), {
  var s = Module.elimiaStorage;
  return s && (s.busy || s.again) ? 1 : 0;
});

EM_JS(void, elimia_js_open_url, (const char* url), {
  try {
    window.open(UTF8ToString(url), "_blank", "noopener");
  } catch (e) {
  }
});

EM_JS(void, elimia_js_game_ended, (), {
  if (Module.onGameEnded) Module.onGameEnded();
});

extern "C" {

// web/library.js: links the JavaScript helpers SDL2's audio needs.
void elimia_js_keep_sdl_helpers();

// The page's script: the store's folder was read (phase 0) or copied (phase 1).
EMSCRIPTEN_KEEPALIVE void elimia_web_storage_result(int phase, int ok, const char* why) {
  using namespace elimia::web;
  const std::string text = why ? why : "";
  if (phase == 0) {
    if (auto ready = std::move(mountReady)) ready(ok != 0, text);
    return;
  }
  if (!kept) return;
  if (ok)
    kept->storageWorks();
  else
    kept->storageFailed(text.empty() ? "the browser refused to store it" : text);
}

// The page's script: the device's back gesture or key.
EMSCRIPTEN_KEEPALIVE void elimia_web_back() {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
  }
}

// The page's tests: the page's figures as JSON.
EMSCRIPTEN_KEEPALIVE const char* elimia_web_status() {
  static char text[256];
  const elimia::web::PageStatus& s = elimia::web::status();
  std::snprintf(text, sizeof text,
                "{\"frames\":%ld,\"suspendedFrames\":%ld,\"suspended\":%s,\"audioPaused\":%s,"
                "\"storagePending\":%s}",
                s.frames, s.suspendedFrames, s.suspended ? "true" : "false",
                s.audioPaused ? "true" : "false", elimia::web::storagePending() ? "true" : "false");
  return text;
}

// The page's tests: where a shown object of the user interface is, in the page's CSS pixels from
// the canvas's top left, as a player sees it ({"found":false} for no such object). Reads only.
EMSCRIPTEN_KEEPALIVE const char* elimia_web_query(const char* path) {
  static std::string text;
  elimia::Engine* engine = elimia::Engine::exists() ? &elimia::Engine::current() : nullptr;
  elimia::GameObject* o = engine && path ? engine->findObject(path) : nullptr;
  if (!o) return "{\"found\":false}";
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  const elimia::UiSystem* ui = elimia::UiSystem::find();
  const double pw = ui ? ui->screenWidth() : 1, ph = ui ? ui->screenHeight() : 1;
  const double k = cssW > 0 ? pw / cssW : 1;
  const elimia::ScreenRect r = elimia::screenRectOf(*o);
  const bool active = o->activeInHierarchy();
  const bool shown = active && elimia::rootCanvasOf(*o) != nullptr;
  // What a player reads off the object: its place and heading in the town (a character, a
  // camera, a point's ring), a control's face being live, the words on a label.
  const elimia::Vec3 at = o->transform.position();
  const elimia::Vec3 ahead = o->transform.forward();
  const elimia::Vec3 side = o->transform.right();
  const auto* control = o->getComponent<elimia::UiControl>();
  const bool live = control && control->isInteractable();
  const auto* label = o->getComponent<elimia::UiText>();
  char buf[512];
  std::snprintf(
      buf, sizeof buf,
      "{\"found\":true,\"active\":%s,\"shown\":%s,\"x\":%.1f,\"y\":%.1f,"
      "\"w\":%.1f,\"h\":%.1f,\"cssWidth\":%.1f,\"cssHeight\":%.1f,"
      "\"world\":[%.3f,%.3f,%.3f],\"forward\":[%.4f,%.4f,%.4f],\"right\":[%.4f,%.4f,%.4f],"
      "\"interactable\":%s",
      active ? "true" : "false", shown ? "true" : "false", r.x / k, (ph - r.yMax()) / k,
      r.width / k, r.height / k, cssW, cssH, at.x, at.y, at.z, ahead.x, ahead.y, ahead.z, side.x,
      side.y, side.z, live ? "true" : "false");
  text = buf;
  if (label) {
    text += ",\"text\":\"";
    for (char c : label->text) {
      if (c == '"' || c == '\\') text += '\\';
      if (static_cast<unsigned char>(c) >= 0x20) text += c;
    }
    text += '"';
  }
  text += '}';
  return text.c_str();
}

// The page's tests: an integer of the preferences store as the game reads it (`otherwise` when
// it holds none). Reads only.
EMSCRIPTEN_KEEPALIVE int elimia_web_pref(const char* key, int otherwise) {
  elimia::Engine* engine = elimia::Engine::exists() ? &elimia::Engine::current() : nullptr;
  if (!engine || !key || !engine->prefs().hasKey(key)) return otherwise;
  return engine->prefs().getInt(key, otherwise);
}

}  // extern "C"

namespace elimia::web {

void mountStorage(std::function<void(bool ok, const std::string& why)> ready) {
  elimia_js_keep_sdl_helpers();
  mountReady = std::move(ready);
  elimia_js_mount(kPersistentFolder);
}

void keepInStorage(Preferences& prefs, bool mountedOk, const std::string& mountError) {
  kept = &prefs;
  if (!mountedOk) {
    // Nothing to copy to: the store runs in memory for this visit, and says so once.
    prefs.storageFailed(mountError.empty() ? "the browser refused it" : mountError);
    return;
  }
  copying = true;
  prefs.setCommitHook([] {
    copyPending = true;
    elimia_js_copy();
  });
}

bool storagePending() {
  return copyPending && elimia_js_copy_pending() != 0;
}

namespace {

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!watched) return EM_FALSE;
  watched->setHidden(e->hidden != 0);
  watched->pollSuspended();
  PageStatus& s = status();
  s.suspended = watched->suspended();
  if (AudioSystem* a = AudioSystem::find()) s.audioPaused = a->paused();
  // A page sent to the background may be closed without another word: what is committed goes
  // to the browser's storage now.
  if (e->hidden && copying) elimia_js_copy();
  return EM_FALSE;
}

}  // namespace

void watchPage(DesktopWindow& window) {
  watched = &window;
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
}

bool PageUrlOpener::open(const std::string& url) {
  elimia_js_open_url(url.c_str());
  return true;
}

void gameEnded() {
  elimia_js_game_ended();
}

}  // namespace elimia::web
