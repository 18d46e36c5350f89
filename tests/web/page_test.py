#!/usr/bin/env python3
"""The game in a phone's browser (headless Chromium, 844x390 landscape at device scale 3, touch
on), played by touch events through the DevTools protocol; screenshots are checked from their
pixels. One case per run, named on the command line (ctest runs each as web.CASE):
  level_zero_by_touch        level 0 on a fresh profile by touch alone (the help pages, the
                             objective screen, the stick, the pick button, the door, home, the
                             first half of the way home running with a second thumb on Run) to
                             its complete screen; after a reload, 300 coins and level 1 unlocked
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


def step(text):
    """A line of progress, so that a slow run on a loaded machine shows where it is."""
    print("step: " + text, flush=True)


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
    # On a busy machine the shot can land on the black frame between the splash and the menu
    # while the next scene loads: look again until a picture shows, for a while.
    deadline = time.monotonic() + 20
    while len(splash.colours(step=8)) < 30 and time.monotonic() < deadline:
        time.sleep(0.2)
        splash = b.screenshot()
    expect(len(splash.colours(step=8)) >= 30, "the page shows no picture after its first frame", b)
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


LEVEL0 = "GameplayObj/Levels/Level0/"
HELP = LEVEL0 + "HelpCanvas/HelpPanel/"
STICK = "GameplayObj/CharacterCanvas/WalkStick"


def town_drawn(b, what):
    shot = b.screenshot()
    expect(len(shot.colours(step=9)) >= 300, "%s: the town is not drawn" % what, b)


def tap_drawn(b, path):
    """Taps a button once it is shown and still, after checking its face is drawn there."""
    q = b.settled(path)
    ink = b.screenshot().ink(*device(q))
    expect(0.02 < ink < 0.8, "%s: no button drawn where the game says (ink %.3f)" % (path, ink), b)
    b.tap_at(q["x"] + q["w"] / 2, q["y"] + q["h"] / 2)


def her_place(b):
    w = b.query("GameplayObj/Player")["world"]
    return w[0], w[2]


def walk_to(b, target, arrived, what, limit=480, run_until=None):
    """Walks her with the stick alone, the page's frames held (Browser.hold): a thumb down in the
    stick's area, then dragged before each frame the way the point lies from her as the camera
    looks (up on the stick is where the camera faces). With `run_until`, a second thumb holds
    Run meanwhile, until that says so. Lets go once `arrived()` says so. Fails when she is not
    there after `limit` frames (a quarter of a second of the game each). Returns her places as
    (seconds of the game, x, z) and when the second thumb lifted (None if it never held Run)."""
    area = b.settled(STICK)
    cx, cy = area["x"] + area["w"] * 0.4, area["y"] + area["h"] * 0.6
    reach = min(area["w"], area["h"]) * 0.3  # past the full tilt
    thumb = (cx, cy)
    # Each thumb comes down in a frame of its own before it moves: the stick's centre is where
    # its thumb landed.
    b.touch("touchStart", [(0, thumb)])
    b.step(1)
    run_at = None
    if run_until:
        q = b.settled("GameplayObj/CharacterCanvas/RunButton")
        run_at = (q["x"] + q["w"] / 2, q["y"] + q["h"] / 2)
        b.touch("touchStart", [(0, thumb), (1, run_at)])
        b.step(1)
    lifted = None
    places = []
    try:
        for frame in range(limit):
            if arrived():
                return places, lifted
            her = her_place(b)
            places.append((frame * b.FRAME, her[0], her[1]))
            cam = b.query("CharacterCamera")
            dx, dz = target[0] - her[0], target[1] - her[1]
            fwd = (cam["forward"][0], cam["forward"][2])
            right = (cam["right"][0], cam["right"][2])
            up_amount = dx * fwd[0] + dz * fwd[1]
            side_amount = dx * right[0] + dz * right[1]
            n = (up_amount ** 2 + side_amount ** 2) ** 0.5 or 1
            # Near the point the thumb eases off, as a player's does, so that she stops on it
            # rather than past it.
            tilt = reach * min(1.0, max(0.3, (dx * dx + dz * dz) ** 0.5 / 3))
            # Screen y grows downwards: the thumb goes up to walk where the camera faces.
            thumb = (cx + tilt * side_amount / n, cy - tilt * up_amount / n)
            if run_at and run_until():
                # The Run thumb lifts, the stick's stays: the protocol's end lifts the fingers
                # it lists (an end listing the stick's would lift that one instead).
                b.touch("touchEnd", [(1, run_at)])
                run_at, lifted = None, frame * b.FRAME
            points = [(0, thumb)] + ([(1, run_at)] if run_at else [])
            b.touch("touchMove", points)
            b.step(1)
        her = her_place(b)
        raise AssertionError("%s: not there after %d frames (%.0f s of the game); she is at "
                             "(%.1f, %.1f)\nthe game's log:\n%s"
                             % (what, limit, limit * b.FRAME, her[0], her[1], b.log()))
    finally:
        b.touch("touchEnd", [])


def speed(places, t0, t1):
    """Her mean speed (metres a second) over the samples between t0 and t1 seconds."""
    inside = [p for p in places if t0 <= p[0] <= t1]
    if len(inside) < 2:
        return None
    (ta, xa, za), (tb, xb, zb) = inside[0], inside[-1]
    return ((xb - xa) ** 2 + (zb - za) ** 2) ** 0.5 / (tb - ta) if tb > ta else None


def level_zero_by_touch(server):
    """Level 0 played by touch alone on a fresh profile, to its complete screen; the reward is
    there after a reload."""
    b = Browser()
    try:
        b.open(server.url)
        to_main_menu(b)
        tap_drawn(b, "MenuCanvas/PlayButton")
        tap_drawn(b, "Canvas/Grid/Level1")
        tap_drawn(b, "Canvas/NextButton")
        step("the opening cut-scene")
        # The opening cut-scene plays to its end (no skip on a first play), then the help pages.
        b.wait("the help pages after the opening cut-scene",
               lambda: b.shown(HELP + "Page0/NextButton"), 900)
        step("the help pages")
        tap_drawn(b, HELP + "Page0/NextButton")
        tap_drawn(b, HELP + "Page1/NextButton")
        tap_drawn(b, HELP + "Page2/StartButton")
        tap_drawn(b, "GameplayScreens/ObjectiveScreen/Frame/OkButton")
        b.wait("the walking controls", lambda: b.shown(STICK), 30)
        town_drawn(b, "the start")

        # Out through the garden gate, over the crossing, to the bakery's door: the pick button.
        # The page's frames are held while the test looks and decides, as a player reacts
        # within a few frames; a loaded machine otherwise lets her walk on for many frames
        # between two looks.
        door = b.query("World/Town/BakeryDoor")
        expect(door.get("found"), "no bakery door in the town", b)
        shut = door["forward"]
        step_at = b.query(LEVEL0 + "PickUpBread")["world"]
        doorway = b.query(LEVEL0 + "BakeryDoorway")["world"]
        # Where the step's ring meets the doorway's volume, so that the door opens for her too.
        counter = ((step_at[0] + doorway[0]) / 2, (step_at[2] + doorway[2]) / 2)
        pick = "GameplayObj/MainCanvas/PickItemButton"

        def near(point, metres):
            her = her_place(b)
            return ((her[0] - point[0]) ** 2 + (her[1] - point[1]) ** 2) ** 0.5 < metres

        b.hold()
        step("walking to the bakery")
        walked = []
        for attempt in range(3):
            part, _ = walk_to(b, counter, lambda: b.shown(pick) and near(counter, 0.6),
                              "the bakery's door")
            walked = walked or part
            # The thumb lifted: she comes to rest, and the button stays while she stands there.
            for _ in range(4):
                b.step(1)
            if b.shown(pick):
                break
            step("the Pick up button went as she came to rest; walking on (%d)" % attempt)
        expect(b.shown(pick), "the Pick up button is not shown with her at the bakery's door", b)
        step("at the bakery's door, her speed %.2f m/s" % (speed(walked, 2, walked[-1][0]) or 0))
        # The door swings open as she comes up to it.
        for _ in range(40):
            if sum(a * c for a, c in zip(shut, b.query("World/Town/BakeryDoor")["forward"])) < 0.5:
                break
            b.step(1)
        expect(sum(a * c for a, c in zip(shut, b.query("World/Town/BakeryDoor")["forward"])) < 0.5,
               "the bakery's door did not swing open with her at it", b)
        town_drawn(b, "the bakery")
        # The button is still there after those frames: it does not go from under a thumb.
        q = b.settled(pick)
        ink = b.screenshot().ink(*device(q))
        expect(0.02 < ink < 0.8, "no Pick up button drawn where the game says (ink %.3f)" % ink, b)
        at = (q["x"] + q["w"] / 2, q["y"] + q["h"] / 2)
        b.touch("touchStart", [(0, at)])
        b.step(1)
        b.touch("touchEnd", [])
        b.step(1)
        b.free()

        # The loaf bought, the next point: home.
        b.wait("the walk home", lambda: b.query(LEVEL0 + "WalkHome").get("active"), 300)
        b.wait("the walking controls after the loaf", lambda: b.shown(STICK), 300)
        home = b.query(LEVEL0 + "WalkHome")["world"]
        done = "GameplayScreens/CompleteScreen/Frame/HomeButton"
        # Two thumbs on the way home: the stick steers while the other holds Run, for the first
        # half of the way; then Run lifts and the stick's thumb walks her on alone.
        b.hold()
        setout = her_place(b)
        half = ((setout[0] - home[0]) ** 2 + (setout[1] - home[2]) ** 2) ** 0.5 / 2

        def halfway():
            her = her_place(b)
            return ((her[0] - home[0]) ** 2 + (her[1] - home[2]) ** 2) ** 0.5 < half

        step("walking home, running for half the way")
        # Home once the step there takes her (the walking controls go for its cut-scene).
        homeward, lifted = walk_to(b, (home[0], home[2]), lambda: not b.shown(STICK), "home",
                                   run_until=halfway)
        b.free()
        expect(lifted is not None, "she was home before the Run thumb lifted", b)
        # Speeds in the game's own seconds (each held frame is a quarter of a second of it).
        walking = speed(walked, 2, walked[-1][0])
        running = speed(homeward, 1, lifted)
        settle = min(2.0, (homeward[-1][0] - lifted) / 3)
        walking_on = speed(homeward, lifted + settle, homeward[-1][0])
        figure("on foot %.2f m/s, running with the second thumb %.2f m/s, walking on %.2f m/s"
               % (walking or 0, running or 0, walking_on or 0))
        expect(running and walking_on and running > 1.3 * walking_on,
               "the second thumb on Run did not make her run: %s m/s running, then %s m/s "
               "walking on" % (running, walking_on), b)
        b.settled(done, 300)
        shot = b.screenshot()
        for button in ("NextButton", "HomeButton"):
            q = b.shown("GameplayScreens/CompleteScreen/Frame/" + button)
            expect(q and shot.ink(*device(q)) > 0.02, "no %s on the complete screen" % button, b)
        b.wait("the reward stored", lambda: b.pref("TotalCoins") == 300, 10)
        expect(b.pref("UnlockedLevels") == 2, "level 1 not unlocked: UnlockedLevels %s"
               % b.pref("UnlockedLevels"), b)
        b.wait("the copy to IndexedDB", lambda: not b.status()["storagePending"], 10)

        step("the complete screen; reloading")
        # A reload: the coins on the menu's top bar, level 1's button unlocked.
        b.open(server.url)
        to_main_menu(b)
        coins = b.wait("the coins on the main menu", lambda: (
            b.query("MenuCanvas/TopBar/Coins/Amount").get("text") or "").strip() or None, 30)
        expect(coins.replace(",", "") == "300", "the menu shows %r coins, not 300" % coins, b)
        expect(b.pref("TotalCoins") == 300 and b.pref("UnlockedLevels") == 2,
               "the reward did not survive the reload", b)
        tap_drawn(b, "MenuCanvas/PlayButton")
        second = b.settled("Canvas/Grid/Level2")
        expect(second["interactable"], "level 1's button is locked after the reload", b)
        expect(not b.query("Canvas/Grid/Level2/Lock").get("active"),
               "level 1's lock is still shown", b)
        third = b.query("Canvas/Grid/Level3")
        expect(b.query("Canvas/Grid/Level3/Lock").get("active") or not third["interactable"],
               "level 2 is open without being earned", b)
    finally:
        b.close()


CASES = {f.__name__: f for f in (level_zero_by_touch, progress_kept_by_touch, refused_storage, hidden_page_suspends,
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
