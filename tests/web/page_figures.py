#!/usr/bin/env python3
"""The page's figures for docs/PERFORMANCE.md, in headless Chromium's software WebGL with the
phone's screen (844x390 landscape, device scale 3): the download (each file, raw and
gzip-compressed), the time from the page's start to the game's first frame (several loads of a
fresh profile), and per level the busiest second (the fewest frames in one second) of its
opening view over a few seconds, the level opened as scripts/measure_levels opens it in the
desktop window. Prints a Markdown table. Not a test: it asserts nothing.
  tests/web/page_figures.py [--levels 0-14] [--seconds 5] [--loads 3]"""
import argparse
import gzip
import os
import statistics
import time

from page_harness import Browser, Server, page_folder


def sizes(page):
    rows = []
    total_raw = total_gz = 0
    for name in ("index.html", "elimia.js", "elimia.wasm", "elimia.data"):
        data = open(os.path.join(page, name), "rb").read()
        gz = len(gzip.compress(data, 9))
        rows.append((name, len(data), gz))
        total_raw += len(data)
        total_gz += gz
    rows.append(("all", total_raw, total_gz))
    return rows


def busiest_second(b, seconds):
    """Frames counted every 0.25 s for `seconds`; the fewest in any window of one second."""
    samples = []
    end = time.time() + seconds
    while time.time() < end or len(samples) < 2:
        samples.append((time.time(), b.status()["frames"]))
        time.sleep(0.25)
    worst = (samples[-1][1] - samples[0][1]) / (samples[-1][0] - samples[0][0])
    for i, (t0, f0) in enumerate(samples):
        for t1, f1 in samples[i + 1:]:
            if t1 - t0 >= 1.0:
                fps = (f1 - f0) / (t1 - t0)
                worst = min(worst, fps)
                break
    mean = (samples[-1][1] - samples[0][1]) / (samples[-1][0] - samples[0][0])
    return worst, mean


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--levels", default="0-14")
    ap.add_argument("--seconds", type=float, default=5)
    ap.add_argument("--loads", type=int, default=3)
    args = ap.parse_args()
    lo, hi = (int(x) for x in args.levels.split("-"))
    page = page_folder()
    print("| File | Bytes | gzip -9 |\n|---|---|---|")
    for name, raw, gz in sizes(page):
        print("| %s | %s | %s |" % (name, format(raw, ","), format(gz, ",")))
    server = Server(page)
    try:
        firsts = []
        for _ in range(args.loads):
            b = Browser()
            try:
                b.open(server.url)
                firsts.append(b.wait_started(120))
            finally:
                b.close()
        print("\nfirst frame: %s ms (median %.0f)" % (
            ", ".join("%.0f" % f for f in firsts), statistics.median(firsts)))
        b = Browser()
        try:
            b.open(server.url)
            b.wait_started(120)
            b.wait("the main menu", lambda: b.shown("MenuCanvas/PlayButton"), 60)
            worst, mean = busiest_second(b, args.seconds)
            print("\n| Scene | Busiest second, frames/s | Mean frames/s |\n|---|---|---|")
            print("| main menu | %.0f | %.0f |" % (worst, mean))
            for k in range(lo, hi + 1):
                script = ("set-pref SelectedLevel int %d\nset-pref UnlockedLevels int 15\n"
                          "set-pref StartAnim int 1\nopen Gameplay\nframes 2\n" % k)
                if k == 0:
                    script += "call GameManager.SkipButtonPressed\n"
                failure = b.js("return Module.ccall('elimia_web_run', 'string', ['string'],"
                               " [arguments[0]])", script)
                if failure:
                    print("| level %d | failed: %s | |" % (k, failure))
                    continue
                time.sleep(1.0)  # the level's first frames (shaders, uploads) are left out
                worst, mean = busiest_second(b, args.seconds)
                print("| level %d | %.0f | %.0f |" % (k, worst, mean), flush=True)
        finally:
            b.close()
    finally:
        server.close()


if __name__ == "__main__":
    main()
