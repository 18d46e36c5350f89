// What the game needs of the page it runs in (the web build only): the player's progress kept in
// the browser's storage (IndexedDB under a folder of emscripten's file system), the page's
// visibility suspending the game, the back gesture acting as Escape, addresses opened in a new
// tab, and the page told when the game has ended. The web entry (src/app/web_main.cpp) drives it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/application.h"

namespace elimia {

class DesktopWindow;
class Preferences;

namespace web {

// The folder whose files the browser keeps between visits.
inline constexpr const char* kPersistentFolder = "/persistent";

// Mounts the browser's storage at kPersistentFolder and reads what it holds, then calls
// `ready` (asynchronously, from the browser's event loop). `ready(false, why)` when the browser
// refuses its storage (private browsing, no IndexedDB): the folder still works, in memory.
void mountStorage(std::function<void(bool ok, const std::string& why)> ready);

// Copies the folder to the browser's storage after each commit of `prefs`: one copy at a time,
// and a commit during a copy starts one more right after it. A refused copy (a full quota) is
// the store's passing fault (Preferences::storageFailed); a later copy that works clears it.
// A storage refused at mount is reported the same way, once.
void keepInStorage(Preferences& prefs, bool mountedOk, const std::string& mountError);
// Whether a copy is being written or waits to be (for the page's tests).
bool storagePending();

// Visibility: a hidden page suspends the game and its sound at once, as a minimised window
// does; shown again, it goes on. The back gesture or key of the device reaches the game as
// Escape. Installs the browser's handlers for `window`.
void watchPage(DesktopWindow& window);

// Opens addresses in a new tab.
class PageUrlOpener : public UrlOpener {
 public:
  bool open(const std::string& url) override;
};

// Tells the page the game has ended (the exit dialogue's Yes): it shows how to start again.
void gameEnded();

// The page's figures: frames run, frames skipped while suspended, whether the audio is held.
struct PageStatus {
  long frames = 0;
  long suspendedFrames = 0;
  bool suspended = false;
  bool audioPaused = false;
};
PageStatus& status();

}  // namespace web
}  // namespace elimia
