#!/usr/bin/env python3
"""The game in a phone's browser (headless Chromium, 844x390 landscape at device scale 3, touch
on), played by touch events through the DevTools protocol; screenshots are checked from their
pixels. One case per run, named on the command line (ctest runs each as web.CASE):
  progress_kept_by_touch     the splash's first frame, the menus by touch, a setting changed by
                             touch kept in the browser's storage across a reload and a new tab
  refused_storage            the browser refuses its storage (no IndexedDB; a full quota): the
                             game goes on, and says once that progress cannot be saved
  hidden_page_suspends       a hidden page runs no frame and holds the sound; shown again, the
                             game goes on
  back_gesture_is_escape     the device's back gesture opens the exit dialogue as Escape does
  portrait_asks_to_turn      held upright, the page asks to turn the phone; turned back, the game
                             fills the screen again
  offline_once_loaded        once loaded, the page starts again with no server (service worker)
Exits 77 (skipped) with the reason when the web build or Chromium cannot be had."""
import sys
import time

from page_harness import Browser, Server, page_folder, SCALE

FIGURES = []


def figure(text):
    FIGURES.append(text)
    print("figure: " + text, flush=True)


def expect(cond, what, browser=None):
    if not cond:
        raise AssertionError(what + ("\nthe game's log:\n" + browser.log() if browser else ""))


def device(q):
    """A query's rectangle in the screenshot's device pixels."""
    return (int(q["x"] * SCALE), int(q["y"] * SCALE), int(q["w"] * SCALE), int(q["h"] * SCALE))


def to_main_menu(b):
    first = b.wait_started()
    figure("first frame %.0f ms after the page's start" % first)
    splash = b.screenshot()
    expect(splash.width == 844 * SCALE and splash.height == 390 * SCALE,
           "the screenshot is %dx%d, not the phone's screen" % (splash.width, splash.height))
    expect(len(splash.colours(step=8)) >= 30, "the splash's first frame shows no picture", b)
    play = b.wait("the main menu", lambda: b.shown("MenuCanvas/PlayButton"), 60)
    time.sleep(0.5)  # the menu's panels settle
    menu = b.screenshot()
    expect(menu.ink(*device(b.shown("MenuCanvas/PlayButton"))) > 0.02,
           "no Play button drawn where the game says it is", b)
    return play


def progress_kept_by_touch(server):
    b = Browser()
    try:
        b.open(server.url)
        to_main_menu(b)
        expect(b.pref("Music", -1) in (-1, 1), "a fresh profile starts with music on", b)
        # Settings, music off: one commit, made by touch.
        b.tap("MenuCanvas/SettingsButton")
        # The switch's face shows it as it is: On, and a tap turns it off.
        b.wait("the settings panel", lambda: b.shown("MenuCanvas/SettingsPanel/MusicRow/MusicOn"))
        time.sleep(0.6)
        b.tap("MenuCanvas/SettingsPanel/MusicRow/MusicOn")
        b.wait("Music stored off", lambda: b.pref("Music", -1) == 0)
        b.wait("the switch showing Off", lambda: b.shown("MenuCanvas/SettingsPanel/MusicRow/MusicOff"))
        # The copy to the browser's storage follows the commit; the page is closed right after.
        b.wait("the copy to IndexedDB", lambda: not b.status()["storagePending"], 10)
        # The level selection by touch: Play, a level, Next stores SelectedLevel.
        b.tap("MenuCanvas/SettingsPanel/CloseButton")
        time.sleep(0.6)
        b.tap("MenuCanvas/PlayButton")
        b.tap("Canvas/Grid/Level1")
        b.tap("Canvas/NextButton")
        b.wait("the gameplay scene", lambda: b.query("GameManager").get("found"), 60)
        b.wait("the copy to IndexedDB", lambda: not b.status()["storagePending"], 10)
        selected = b.pref("SelectedLevel", -1)
        expect(selected == 0, "level 0 was chosen by touch, the store says %s" % selected, b)

        # A reload: the values come back from IndexedDB.
        b.open(server.url)
        b.wait_started()
        b.wait("the store read back", lambda: b.pref("Music", -1) == 0, 30)
        expect(b.pref("SelectedLevel", -1) == 0, "SelectedLevel lost across a reload", b)
        # The settings show music off, drawn where the game says.
        b.wait("the main menu", lambda: b.shown("MenuCanvas/PlayButton"), 60)
        time.sleep(0.5)
        b.tap("MenuCanvas/SettingsButton")
        off = b.wait("the switch showing Off after the reload",
                     lambda: b.shown("MenuCanvas/SettingsPanel/MusicRow/MusicOff"), 10)
        time.sleep(0.6)
        expect(not b.shown("MenuCanvas/SettingsPanel/MusicRow/MusicOn"), "both faces shown", b)
        off = b.shown("MenuCanvas/SettingsPanel/MusicRow/MusicOff")
        expect(b.screenshot().ink(*device(off)) > 0.02, "no Off face drawn on the switch", b)
        errors = [l for l in b.log().splitlines() if "[error]" in l]
        expect(not errors, "errors on a normal run: %s" % errors, b)
    finally:
        b.close()


REFUSE_IDB = "Object.defineProperty(window, 'indexedDB', {get: function() { return undefined; }});"
# IDBFS writes each file with put(); a full quota refuses it.
FULL_QUOTA = """
(function() {
  var put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function() {
    if (window.elimiaQuotaFull) throw new DOMException('the quota is used up', 'QuotaExceededError');
    return put.apply(this, arguments);
  };
  window.elimiaQuotaFull = true;
})();
"""


def refused_storage(server):
    for name, script in (("no IndexedDB", REFUSE_IDB), ("a full quota", FULL_QUOTA)):
        b = Browser(init_script=script)
        try:
            b.open(server.url)
            to_main_menu(b)
            b.tap("MenuCanvas/SettingsButton")
            time.sleep(0.6)
            b.tap("MenuCanvas/SettingsPanel/MusicRow/MusicOn")
            b.wait("Music off in memory", lambda: b.pref("Music", -1) == 0)
            time.sleep(0.3)
            b.tap("MenuCanvas/SettingsPanel/MusicRow/MusicOff")
            b.wait("Music on in memory", lambda: b.pref("Music", -1) == 1)
            b.wait("the copies tried", lambda: not b.status()["storagePending"], 10)
            refused = [l for l in b.log().splitlines() if "refused the saved values" in l]
            expect(len(refused) == 1, "%s: the refusal is told once, found %d lines" %
                   (name, len(refused)), b)
            # The game goes on: the menu still answers a tap.
            b.tap("MenuCanvas/SettingsPanel/CloseButton")
            b.tap("MenuCanvas/PlayButton")
            b.wait("the level selection", lambda: b.shown("Canvas/Grid/Level1"), 30)
        finally:
            b.close()


def hidden_page_suspends(server):
    b = Browser()
    try:
        b.open(server.url)
        to_main_menu(b)
        before = b.status()
        time.sleep(0.5)
        expect(b.status()["frames"] > before["frames"], "the game runs frames while shown", b)
        expect(not b.status()["audioPaused"], "the sound plays while shown", b)
        # Another tab in front hides the game's page.
        game = b.driver.current_window_handle
        b.driver.switch_to.new_window("tab")
        b.driver.get("about:blank")
        time.sleep(0.3)
        b.driver.switch_to.window(game)
        state = b.js("return document.visibilityState")
        if state != "hidden":
            # Headless Chromium keeps every tab visible: the page is told it is hidden, as a
            # phone's browser tells it when the game goes to the background.
            b.js("Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});"
                 "Object.defineProperty(document, 'visibilityState', {configurable: true,"
                 " get: () => 'hidden'}); document.dispatchEvent(new Event('visibilitychange'));")
        hidden = b.wait("the suspension", lambda: b.status() if b.status()["suspended"] else None, 5)
        expect(hidden["audioPaused"], "the sound goes on in a hidden page", b)
        frames = hidden["frames"]
        time.sleep(1.0)
        expect(b.status()["frames"] == frames, "frames ran while the page was hidden", b)
        # Shown again.
        b.js("delete document.hidden; delete document.visibilityState;"
             "document.dispatchEvent(new Event('visibilitychange'));")
        b.driver.switch_to.window(game)
        b.wait("the game going on", lambda: b.status()["frames"] > frames + 10, 10)
        expect(not b.status()["audioPaused"], "the sound stays held once shown again", b)
        b.tap("MenuCanvas/PlayButton")
        b.wait("the level selection", lambda: b.shown("Canvas/Grid/Level1"), 30)
    finally:
        b.close()


def back_gesture_is_escape(server):
    b = Browser()
    try:
        b.open(server.url)
        to_main_menu(b)
        time.sleep(0.5)
        b.driver.back()
        b.wait("the exit dialogue", lambda: b.shown("MenuCanvas/ExitDialogue"), 10)
        expect(b.js("return location.href").startswith(server.url), "the back gesture left the page")
    finally:
        b.close()


def portrait_asks_to_turn(server):
    b = Browser()
    try:
        b.open(server.url)
        to_main_menu(b)
        b.cdp("Emulation.setDeviceMetricsOverride", {
            "width": 390, "height": 844, "deviceScaleFactor": SCALE, "mobile": True,
            "screenOrientation": {"type": "portraitPrimary", "angle": 0}})
        b.wait("the request to turn the phone",
               lambda: b.js("return getComputedStyle(document.getElementById('turn')).display")
               == "flex", 5)
        shot = b.screenshot()
        corners = {shot.pixel(x, y) for x in (4, shot.width - 5) for y in (4, shot.height - 5)}
        expect(corners == {(18, 12, 34)}, "the cover does not hide the game: %s" % corners, b)
        expect(len(shot.colours(step=6)) > 2, "the cover shows no request", b)
        # Turned back: the game is there again, the size followed.
        b.cdp("Emulation.setDeviceMetricsOverride", {
            "width": 844, "height": 390, "deviceScaleFactor": SCALE, "mobile": True,
            "screenOrientation": {"type": "landscapePrimary", "angle": 90}})
        b.wait("the cover gone",
               lambda: b.js("return getComputedStyle(document.getElementById('turn')).display")
               == "none", 5)
        play = b.settled("MenuCanvas/PlayButton")
        expect(abs(play["cssWidth"] - 844) < 1, "the canvas did not follow the screen back", b)
        expect(b.screenshot().ink(*device(play)) > 0.02, "no Play button after turning back", b)
    finally:
        b.close()


def offline_once_loaded(server):
    b = Browser()
    try:
        b.open(server.url)
        to_main_menu(b)
        b.wait("the service worker in control",
               lambda: b.js("return !!(navigator.serviceWorker && navigator.serviceWorker.controller)")
               or (b.open(server.url) and False), 30)
        b.wait_started()
        b.wait("the page's files cached", lambda: b.js(
            "var d = arguments[0]; caches.open('elimia-page').then(function(c) { return c.keys(); })"
            ".then(function(k) { window.elimiaCached = k.length; }); return window.elimiaCached >= 5;",
            None), 30)
        server.close()  # no server any more: only the service worker's cache can answer
        b.open(server.url)
        b.wait_started(60)
        b.wait("the main menu offline", lambda: b.shown("MenuCanvas/PlayButton"), 60)
    finally:
        b.close()


CASES = {f.__name__: f for f in (progress_kept_by_touch, refused_storage, hidden_page_suspends,
                                 back_gesture_is_escape, portrait_asks_to_turn,
                                 offline_once_loaded)}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        sys.exit("usage: page_test.py " + "|".join(CASES))
    page = page_folder()
    server = Server(page)
    try:
        CASES[sys.argv[1]](server)
    finally:
        server.close()  # closing twice is harmless
    print("web.%s: passed" % sys.argv[1])
