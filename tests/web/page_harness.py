"""The page's tests' harness: serves build/web/page on a free loopback port, starts Debian's
Chromium headless through chromium-driver with a phone's screen emulated (844x390 landscape at
device scale 3, touch on), and gives the tests touches, the game's own answers (where a shown
control is, the store's values, the page's figures) and screenshots as pixels. A test that
cannot have the page or the browser exits with SKIP (77) and says why."""
import http.server
import functools
import json
import os
import shutil
import struct
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web"))

WIDTH, HEIGHT, SCALE = 844, 390, 3


def skip(why):
    print("SKIPPED: " + why, flush=True)
    sys.exit(SKIP)


def page_folder():
    page = os.environ.get("ELIMIA_WEB_PAGE", os.path.join(ROOT, "build", "web", "page"))
    for f in ("index.html", "elimia.js", "elimia.wasm", "elimia.data"):
        if not os.path.isfile(os.path.join(page, f)):
            skip("no web build in %s (build it with ./scripts/web --build)" % page)
    return page


class Server:
    """The page on 127.0.0.1, on a port of its own, in a thread."""

    def __init__(self, page):
        import serve
        handler = functools.partial(serve.Handler, directory=page)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None


class Browser:
    """Headless Chromium with the phone's screen; one profile folder for its whole life, so a
    reload or a new page keeps what the browser stored."""

    def __init__(self, init_script=None):
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError:
            skip("python3-selenium is not installed")
        chromium = shutil.which("chromium") or "/usr/bin/chromium"
        driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
        if not os.path.exists(chromium) or not os.path.exists(driver):
            skip("Debian's chromium and chromium-driver are not installed")
        self.profile = tempfile.mkdtemp(prefix="elimia-web-profile-")
        opts = webdriver.ChromeOptions()
        opts.binary_location = chromium
        for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                  "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
                  "--autoplay-policy=no-user-gesture-required", "--window-size=%d,%d" % (WIDTH, HEIGHT),
                  "--user-data-dir=" + self.profile, "--no-first-run", "--disable-extensions"):
            opts.add_argument(a)
        opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            self.driver = webdriver.Chrome(service=Service(driver), options=opts)
        except Exception as e:  # the browser would not start here: say so and skip
            shutil.rmtree(self.profile, ignore_errors=True)
            skip("Chromium would not start: %s" % str(e).splitlines()[0])
        self.cdp("Emulation.setDeviceMetricsOverride", {
            "width": WIDTH, "height": HEIGHT, "deviceScaleFactor": SCALE, "mobile": True,
            "screenOrientation": {"type": "landscapePrimary", "angle": 90}})
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        if init_script:
            self.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": init_script})

    def cdp(self, method, params=None):
        return self.driver.execute_cdp_cmd(method, params or {})

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open(self, url):
        self.driver.get(url)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    # ---- the game's answers ----
    def started(self):
        return bool(self.js("return !!(window.Module && Module.firstFrameMs !== null)"))

    def wait(self, what, test, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            value = test()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s; the game's log:\n%s" % (what, self.log()))

    def wait_started(self, seconds=120):
        self.wait("the first frame", self.started, seconds)
        return self.js("return Module.firstFrameMs")

    def log(self):
        try:
            return "\n".join(self.js("return (window.Module && Module.logLines) || []")[-60:])
        except Exception as e:
            return "(no log: %s)" % e

    def query(self, path):
        text = self.js("return Module.ccall('elimia_web_query', 'string', ['string'], [arguments[0]])",
                       path)
        return json.loads(text)

    def shown(self, path):
        q = self.query(path)
        return q if q.get("found") and q.get("shown") else None

    def pref(self, key, otherwise=-1):
        return self.js("return Module.ccall('elimia_web_pref', 'number', ['string', 'number'],"
                       " [arguments[0], arguments[1]])", key, otherwise)

    def status(self):
        return json.loads(self.js("return Module.ccall('elimia_web_status', 'string', [], [])"))

    def canvas_origin(self):
        r = self.js("var r = Module.canvas.getBoundingClientRect(); return [r.left, r.top];")
        return r[0], r[1]

    # ---- touches, in CSS pixels of the canvas ----
    def touch(self, kind, points):
        ox, oy = self.canvas_origin()
        pts = [{"x": ox + x, "y": oy + y, "id": i, "radiusX": 6, "radiusY": 6, "force": 1}
               for i, (x, y) in points]
        self.cdp("Input.dispatchTouchEvent", {"type": kind, "touchPoints": pts})

    def tap_at(self, x, y, hold=0.08):
        self.touch("touchStart", [(0, (x, y))])
        time.sleep(hold)
        self.touch("touchEnd", [])

    def settled(self, path, seconds=120):
        """The control's rectangle once it is shown and has stopped moving (panels slide in)."""
        last = [None, 0]

        def still():
            q = self.shown(path)
            if not q:
                last[:] = [None, 0]
                return None
            key = (round(q["x"]), round(q["y"]), round(q["w"]), round(q["h"]))
            last[:] = [key, last[1] + 1 if key == last[0] else 1]
            return q if last[1] >= 4 else None

        return self.wait(path + " shown and still", still, seconds)

    def tap(self, path):
        q = self.settled(path)
        self.tap_at(q["x"] + q["w"] / 2, q["y"] + q["h"] / 2)
        return q

    # ---- the page's frames held between the test's looks ----
    # On a loaded machine software WebGL draws a frame or two a second, and each look of the
    # test (a query, a touch) waits for the page's thread: unheld, she walks many frames between
    # two looks and a 3 m volume passes under her unseen. Held, the page runs no frame while the
    # test reads and decides; each step lets frames run one at a time, each after more than the
    # game's longest frame step (0.25 s), so every frame advances the game by exactly that and
    # the test reacts within a known number of frames whatever the load. The game's input is
    # still touches alone; only the browser's animation frames are paced.
    FRAME = 0.25  # the game's longest frame step (src/app/web_main.cpp), seconds of game time

    GATE = """
    (function() {
      if (window.elimiaGate) return;
      var raf = window.requestAnimationFrame.bind(window);
      var gate = {held: false, budget: 0, waiting: [], timer: null, ran: 0};
      function next() {
        gate.timer = null;
        if (!gate.held || gate.budget <= 0 || !gate.waiting.length) return;
        gate.budget--;
        var due = gate.waiting;
        gate.waiting = [];
        due.forEach(function(f) { raf(function(t) { gate.ran++; f(t); }); });
      }
      function schedule() { if (!gate.timer) gate.timer = setTimeout(next, 260); }
      window.requestAnimationFrame = function(f) {
        if (!gate.held) return raf(f);
        gate.waiting.push(f);
        if (gate.budget > 0) schedule();
        return 0;
      };
      gate.step = function(n) { gate.budget += n; if (gate.waiting.length) schedule(); };
      gate.free = function() {
        gate.held = false; gate.budget = 0;
        var due = gate.waiting; gate.waiting = [];
        due.forEach(function(f) { raf(f); });
      };
      window.elimiaGate = gate;
    })();
    """

    def hold(self):
        """Holds the page's frames until `step` or `free`: the frame already asked for runs, and
        the next one waits."""
        self.js(self.GATE + "window.elimiaGate.held = true;")
        self.wait("the page's frames held",
                  lambda: self.js("return window.elimiaGate.waiting.length > 0"), 60)

    def step(self, n=1, seconds=120):
        """Lets `n` frames run (each a full 0.25 s of game time) and waits for them."""
        target = self.status()["frames"] + n
        self.js("window.elimiaGate.step(arguments[0]);", n)
        self.wait("%d frame(s) of the page" % n, lambda: self.status()["frames"] >= target, seconds)

    def free(self):
        self.js("if (window.elimiaGate) window.elimiaGate.free();")

    def screenshot(self):
        import base64
        shot = self.cdp("Page.captureScreenshot", {"format": "png"})
        return Png(base64.b64decode(shot["data"]))


class Png:
    """An 8-bit RGB or RGBA PNG, decoded (no library beyond zlib)."""

    def __init__(self, data):
        assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
        pos, idat = 8, b""
        while pos < len(data):
            n, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + n]
            if kind == b"IHDR":
                self.width, self.height, depth, colour = struct.unpack(">IIBB", body[:10])
                assert depth == 8 and colour in (2, 6), "unexpected PNG form"
                self.channels = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                idat += body
            pos += 12 + n
        raw = zlib.decompress(idat)
        stride = self.width * self.channels
        rows, prev = [], bytearray(stride)
        for y in range(self.height):
            f = raw[y * (stride + 1)]
            line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            c = self.channels
            for i in range(stride):
                a = line[i - c] if i >= c else 0
                b = prev[i]
                d = prev[i - c] if i >= c else 0
                if f == 1:
                    line[i] = (line[i] + a) & 255
                elif f == 2:
                    line[i] = (line[i] + b) & 255
                elif f == 3:
                    line[i] = (line[i] + (a + b) // 2) & 255
                elif f == 4:
                    p = a + b - d
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - d)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else d)) & 255
            rows.append(bytes(line))
            prev = line
        self.rows = rows

    def pixel(self, x, y):
        c = self.channels
        r = self.rows[y]
        return tuple(r[x * c:x * c + 3])

    def colours(self, x0=0, y0=0, w=None, h=None, step=2):
        """The distinct colours in a rectangle (device pixels), sampled every `step` pixels."""
        w = self.width - x0 if w is None else w
        h = self.height - y0 if h is None else h
        seen = set()
        for y in range(max(0, y0), min(self.height, y0 + h), step):
            for x in range(max(0, x0), min(self.width, x0 + w), step):
                seen.add(self.pixel(x, y))
        return seen

    def ink(self, x0, y0, w, h):
        """The share of a rectangle's pixels that differ from its most common colour: a label or
        an icon drawn on a button's face."""
        counts = {}
        total = 0
        for y in range(max(0, y0), min(self.height, y0 + h), 2):
            for x in range(max(0, x0), min(self.width, x0 + w), 2):
                p = self.pixel(x, y)
                counts[p] = counts.get(p, 0) + 1
                total += 1
        if not total:
            return 0.0
        return 1.0 - max(counts.values()) / total
