#!/usr/bin/env python3
"""Draws the game's small pictures into assets/pictures (PNG, RGBA): splash art, portraits and
icons. The level selection's pictures are rendered by the game itself from each level's start
(scripts/level_pictures, run by ./scripts/screenshots); `--drawn-thumbnails` draws the old
stand-ins instead, for a machine without a display server.

Run it again to regenerate them; the output is deterministic. The files are committed so that
a build needs no Python. Shapes are drawn with 4x4 supersampling for smooth edges.
"""
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "pictures")
SS = 4  # supersampling per axis
ERASE = (0, 0, 0, 0)  # painting with it makes the area transparent again


def hexc(s, a=255):
    s = s.lstrip("#")
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16), a)


class Canvas:
    """An RGBA picture drawn at SS times its size and averaged down when saved."""

    def __init__(self, w, h, bg=ERASE):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.px = [list(bg) for _ in range(self.W * self.H)]

    def blend(self, i, c):
        if c == ERASE:
            self.px[i] = [0, 0, 0, 0]
            return
        a = c[3] / 255.0
        if a <= 0:
            return
        d = self.px[i]
        da = d[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for k in range(3):
            d[k] = (c[k] * a + d[k] * da * (1 - a)) / oa
        d[3] = oa * 255

    def fill(self, inside, color, box=None):
        """Paints every subpixel whose centre (in picture units) satisfies inside(x, y)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        X0, Y0 = max(0, int(x0 * SS)), max(0, int(y0 * SS))
        X1, Y1 = min(self.W, int(math.ceil(x1 * SS))), min(self.H, int(math.ceil(y1 * SS)))
        for Y in range(Y0, Y1):
            y = (Y + 0.5) / SS
            for X in range(X0, X1):
                x = (X + 0.5) / SS
                c = color(x, y) if callable(color) else color
                if c and inside(x, y):
                    self.blend(Y * self.W + X, c)

    def rect(self, x0, y0, x1, y1, color, r=0):
        def inside(x, y):
            if r <= 0:
                return True
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.fill(inside, color, (x0, y0, x1, y1))

    def circle(self, cx, cy, r, color):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color,
                  (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r0, r1, color):
        self.fill(lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1, color,
                  (cx - r1, cy - r1, cx + r1, cy + r1))

    def poly(self, pts, color):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(x, y):
            n, c = len(pts), False
            j = n - 1
            for i in range(n):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.fill(inside, color, (min(xs), min(ys), max(xs), max(ys)))

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy) or 1
        nx, ny = -dy / ln * width / 2, dx / ln * width / 2
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)],
                  color)
        self.circle(x0, y0, width / 2, color)
        self.circle(x1, y1, width / 2, color)

    def gradient(self, top, bottom, y0=0, y1=None):
        y1 = self.h if y1 is None else y1

        def col(x, y):
            t = min(max((y - y0) / max(y1 - y0, 1e-6), 0), 1)
            return tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(4))
        self.fill(lambda x, y: True, col, (0, y0, self.w, y1))

    def save(self, name):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                acc = [0.0] * 4
                for sy in range(SS):
                    row = (y * SS + sy) * self.W
                    for sx in range(SS):
                        p = self.px[row + x * SS + sx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                n = SS * SS
                a = acc[3] / n
                if acc[3] > 0:
                    raw += bytes(int(round(acc[k] / acc[3])) for k in range(3))
                else:
                    raw += b"\0\0\0"
                raw.append(int(round(a)))

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(png)


WHITE = (255, 255, 255, 255)
INK = hexc("#1B1430")


def coin():
    # Light grey so that the scene's tint gives it its colour.
    c = Canvas(64, 64)
    c.circle(32, 32, 30, hexc("#C8C8C8"))
    c.circle(32, 32, 25, WHITE)
    c.ring(32, 32, 19, 22, hexc("#D8D8D8"))
    c.rect(29, 18, 35, 46, hexc("#BDBDBD"), 3)
    c.circle(24, 22, 5, (255, 255, 255, 200))
    c.save("coin")


def padlock():
    c = Canvas(64, 64)
    c.ring(32, 24, 11, 17, WHITE)
    c.rect(12, 26, 52, 58, WHITE, 6)
    c.circle(32, 39, 5, INK)
    c.rect(30, 40, 34, 50, INK, 1)
    c.save("padlock")


# The steering choices of the settings panel: their labels are written over them, so the art
# stays faint, a watermark behind the word.
FAINT = 110


def steer_arrows():
    c = Canvas(128, 128)
    c.rect(4, 4, 124, 124, hexc("#3A2E5C"), 20)
    c.poly([(14, 64), (44, 38), (44, 90)], hexc("#FF7AB6", FAINT))
    c.poly([(114, 64), (84, 38), (84, 90)], hexc("#FF7AB6", FAINT))
    c.save("steer_arrows")


def steer_wheel():
    c = Canvas(128, 128)
    c.rect(4, 4, 124, 124, hexc("#3A2E5C"), 20)
    c.ring(64, 64, 38, 48, hexc("#FFE9F5", FAINT))
    c.circle(64, 64, 10, hexc("#FF7AB6", FAINT))
    c.line(54, 62, 28, 58, 8, hexc("#FFE9F5", FAINT))
    c.line(74, 62, 100, 58, 8, hexc("#FFE9F5", FAINT))
    c.line(64, 74, 64, 102, 8, hexc("#FFE9F5", FAINT))
    c.save("steer_wheel")


def steer_tilt():
    c = Canvas(128, 128)
    c.rect(4, 4, 124, 124, hexc("#3A2E5C"), 20)
    # Two arcs, then a phone turned a little between them.
    arcs = Canvas(128, 128)
    arcs.ring(64, 64, 48, 54, hexc("#FF7AB6", FAINT))
    arcs.rect(34, 0, 94, 128, ERASE)
    for i, p in enumerate(arcs.px):
        if p[3] > 0:
            c.blend(i, tuple(int(v) for v in p))
    a = math.radians(-18)
    ca, sa = math.cos(a), math.sin(a)
    pts = [(-20, -36), (20, -36), (20, 36), (-20, 36)]
    c.poly([(64 + x * ca - y * sa, 64 + x * sa + y * ca) for x, y in pts], hexc("#FFE9F5", FAINT))
    pts = [(-15, -28), (15, -28), (15, 26), (-15, 26)]
    c.poly([(64 + x * ca - y * sa, 64 + x * sa + y * ca) for x, y in pts], hexc("#7AB8FF", FAINT))
    c.save("steer_tilt")


def route_sprites():
    # The route arrow on the road and the glowing arrow over the next goal (sprites).
    c = Canvas(64, 64)
    c.poly([(32, 4), (60, 34), (44, 34), (44, 60), (20, 60), (20, 34), (4, 34)], hexc("#FFD447"))
    c.save("route_arrow")
    c = Canvas(64, 64)
    for r, a in ((30, 40), (24, 70), (18, 110)):
        c.circle(32, 32, r, hexc("#FF7AB6", a))
    c.poly([(32, 10), (52, 32), (40, 32), (40, 54), (24, 54), (24, 32), (12, 32)], WHITE)
    c.save("glow_arrow")


def splash():
    c = Canvas(640, 360)
    c.gradient(hexc("#2A1F4A"), hexc("#FF8FB8"), 0, 250)
    c.circle(470, 210, 60, hexc("#FFD447", 235))
    c.gradient(hexc("#FFB0C9"), hexc("#FFD1E0"), 250, 360)
    # Hills and a little town against the evening sky.
    c.fill(lambda x, y: y > 262 - 26 * math.sin(x / 70.0) - 12 * math.sin(x / 23.0 + 1),
           hexc("#5A3F7A"))
    houses = [(40, 60, 70), (120, 46, 96), (190, 70, 60), (300, 52, 84), (380, 64, 66),
              (520, 58, 90), (580, 44, 62)]
    for x, w, h in houses:
        base = 300
        c.rect(x, base - h, x + w, base, hexc("#3A2E5C"))
        c.poly([(x - 6, base - h), (x + w / 2, base - h - 26), (x + w + 6, base - h)],
               hexc("#2A1F4A"))
        for wy in range(base - h + 12, base - 14, 22):
            for wx in range(x + 8, x + w - 12, 18):
                c.rect(wx, wy, wx + 9, wy + 11, hexc("#FFD447", 220), 1)
    c.rect(0, 300, 640, 360, hexc("#3A2E5C"))
    c.rect(0, 326, 640, 334, hexc("#FFE9F5", 160))
    for x in range(10, 640, 60):
        c.rect(x, 328, x + 30, 332, hexc("#FFD447"))
    c.save("splash")


def portrait(name, hair, shirt, long_hair):
    c = Canvas(128, 128)
    c.circle(64, 64, 62, hexc("#CDB8FF"))
    c.fill(lambda x, y: (x - 64) ** 2 + (y - 64) ** 2 <= 62 * 62 and y > 96, hexc(shirt))
    if long_hair:
        c.rect(34, 40, 94, 104, hexc(hair), 20)
    c.rect(56, 80, 72, 100, hexc("#F6D5C0"))
    c.circle(64, 60, 27, hexc("#F6D5C0"))
    c.fill(lambda x, y: (x - 64) ** 2 + (y - 56) ** 2 <= 30 * 30 and y < 52 + (x - 64) * 0.15,
           hexc(hair))
    c.circle(54, 62, 3.5, INK)
    c.circle(74, 62, 3.5, INK)
    c.fill(lambda x, y: (x - 64) ** 2 + (y - 70) ** 2 <= 9 * 9 and y > 72, hexc("#C04A6E"))
    c.circle(48, 72, 5, hexc("#FF9DBB", 140))
    c.circle(80, 72, 5, hexc("#FF9DBB", 140))
    c.save(name)


def icons():
    pictures = {
        "icon_pause": lambda c: (c.rect(18, 14, 28, 50, WHITE, 2), c.rect(36, 14, 46, 50, WHITE, 2)),
        "icon_play": lambda c: c.poly([(20, 12), (52, 32), (20, 52)], WHITE),
        "icon_home": lambda c: (c.poly([(32, 8), (58, 32), (6, 32)], WHITE),
                                c.rect(14, 30, 50, 56, WHITE), c.rect(27, 40, 37, 56, INK)),
        "icon_restart": lambda c: (c.ring(32, 32, 14, 21, WHITE), c.rect(32, 6, 60, 32, ERASE),
                                   c.poly([(30, 2), (44, 11), (30, 20)], WHITE)),
        "icon_star": lambda c: c.poly(
            [(32 + 27 * math.cos(math.radians(-90 + i * 36)) * (1 if i % 2 == 0 else 0.45),
              34 + 27 * math.sin(math.radians(-90 + i * 36)) * (1 if i % 2 == 0 else 0.45))
             for i in range(10)], hexc("#FFD447")),
        "icon_music": lambda c: (c.circle(20, 48, 8, WHITE), c.circle(46, 42, 8, WHITE),
                                 c.rect(24, 12, 29, 48, WHITE), c.rect(50, 8, 55, 42, WHITE),
                                 c.poly([(24, 12), (55, 6), (55, 16), (24, 22)], WHITE)),
        "icon_sound": lambda c: (c.rect(8, 24, 22, 40, WHITE), c.poly([(20, 24), (36, 10), (36, 54), (20, 40)], WHITE),
                                 c.ring(34, 32, 12, 16, WHITE), c.ring(34, 32, 20, 24, WHITE),
                                 c.rect(0, 0, 38, 64, ERASE)),
        "icon_car": lambda c: (c.rect(6, 28, 58, 46, hexc("#D94F70"), 6), c.rect(16, 16, 46, 32, hexc("#D94F70"), 6),
                               c.rect(20, 20, 42, 30, hexc("#BFE3F2"), 3),
                               c.circle(18, 46, 7, INK), c.circle(46, 46, 7, INK)),
        "icon_cart": lambda c: (c.poly([(8, 14), (56, 18), (50, 40), (16, 40)], WHITE),
                                c.line(4, 8, 14, 14, 4, WHITE), c.circle(20, 50, 5, WHITE), c.circle(46, 50, 5, WHITE)),
    }
    for name, draw in pictures.items():
        c = Canvas(64, 64)
        draw(c)
        c.save(name)


def thumbnails():
    sky = ["#9AC8F5", "#FFC2D6", "#B8E1FF", "#FFD9A8", "#CDB8FF"]
    ground = ["#8ED08A", "#A6D98F", "#7FC7A0", "#B5D67E", "#94CFA9"]
    kinds = ["walk", "drive", "park", "shop", "stars"]
    for level in range(15):
        c = Canvas(160, 96)
        c.gradient(hexc(sky[level % 5]), hexc("#FFFFFF"), 0, 58)
        c.rect(0, 58, 160, 96, hexc(ground[(level * 2) % 5]))
        c.poly([(60, 96), (100, 96), (86, 58), (74, 58)], hexc("#7A7488"))
        for i, x in enumerate((8, 118)):
            h = 22 + ((level * 7 + i * 5) % 14)
            c.rect(x, 58 - h, x + 30, 58, hexc(["#E8DCCB", "#FFD1E6", "#C9E4F2"][(level + i) % 3]))
            c.poly([(x - 3, 58 - h), (x + 15, 58 - h - 10), (x + 33, 58 - h)], hexc("#8C4A5E"))
        kind = kinds[level % 5]
        if kind == "walk":
            c.rect(76, 50, 84, 74, hexc("#F2A7C3"), 4)
            c.circle(80, 46, 5, hexc("#F6D5C0"))
            c.circle(96, 80, 6, hexc("#FF7AB6", 200))
        elif kind == "drive":
            c.rect(66, 66, 94, 80, hexc("#D94F70"), 4)
            c.rect(71, 60, 89, 68, hexc("#BFE3F2"), 3)
            c.circle(72, 80, 4, INK)
            c.circle(88, 80, 4, INK)
        elif kind == "park":
            c.rect(100, 70, 132, 92, hexc("#FFFFFF", 90), 2)
            c.rect(104, 74, 128, 88, hexc("#D94F70"), 4)
            c.rect(40, 72, 48, 90, hexc("#3A7BD5"), 2)
        elif kind == "shop":
            c.poly([(68, 64), (96, 66), (92, 78), (72, 78)], WHITE)
            c.circle(74, 82, 3, INK)
            c.circle(90, 82, 3, INK)
            c.circle(80, 60, 4, hexc("#FF7AB6"))
        else:
            for sx, sy in ((50, 40), (80, 30), (110, 42)):
                c.poly([(sx + 9 * math.cos(math.radians(-90 + i * 36)) * (1 if i % 2 == 0 else 0.45),
                         sy + 9 * math.sin(math.radians(-90 + i * 36)) * (1 if i % 2 == 0 else 0.45))
                        for i in range(10)], hexc("#FFD447"))
        c.save("level_%d" % level)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    coin()
    padlock()
    steer_arrows()
    steer_wheel()
    steer_tilt()
    route_sprites()
    splash()
    portrait("portrait_elimia", "#4A2A1E", "#F2A7C3", True)
    portrait("portrait_sister", "#C77B30", "#7AE0B8", False)
    icons()
    if "--drawn-thumbnails" in sys.argv:
        thumbnails()
