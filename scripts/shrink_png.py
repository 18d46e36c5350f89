#!/usr/bin/env python3
"""Scales a screenshot down for the level-selection pictures and docs/LEVELS.md.

    shrink_png.py IN.png OUT.png WIDTH HEIGHT [X Y W H]

Reads an 8-bit RGB or RGBA PNG (as the game's `screenshot` writes), keeps the rectangle X Y W H
of it when given (pixels from the top left), crops that to the wanted aspect about its centre,
averages it down (box filter) and writes an RGB PNG. Python's standard library only.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(path + ": not a PNG file")
    pos, idat, w, h, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise SystemExit(path + ": only 8-bit RGB or RGBA, not interlaced")
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(line)
        prev = line
    return w, h, bpp, rows


def write_png(path, w, h, pixels):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw += pixels[y * w * 3:(y + 1) * w * 3]

    def chunk(tag, body):
        c = struct.pack(">I", len(body)) + tag + body
        return c + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def main():
    src, dst, tw, th = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    w, h, bpp, rows = read_png(src)
    bx, by, bw, bh = 0, 0, w, h
    if len(sys.argv) >= 9:
        bx, by, bw, bh = (int(v) for v in sys.argv[5:9])
        if bx < 0 or by < 0 or bw < 1 or bh < 1 or bx + bw > w or by + bh > h:
            raise SystemExit("%s: the rectangle %d %d %d %d lies outside its %dx%d pixels"
                             % (src, bx, by, bw, bh, w, h))
    # Crop to the target's aspect about the rectangle's centre.
    if bw * th > bh * tw:
        cw, ch = bh * tw // th, bh
    else:
        cw, ch = bw, bw * th // tw
    x0, y0 = bx + (bw - cw) // 2, by + (bh - ch) // 2
    out = bytearray(tw * th * 3)
    for ty in range(th):
        ya, yb = y0 + ty * ch // th, y0 + (ty + 1) * ch // th
        for tx in range(tw):
            xa, xb = x0 + tx * cw // tw, x0 + (tx + 1) * cw // tw
            acc = [0, 0, 0]
            n = 0
            for y in range(ya, max(yb, ya + 1)):
                row = rows[y]
                for x in range(xa, max(xb, xa + 1)):
                    i = x * bpp
                    acc[0] += row[i]
                    acc[1] += row[i + 1]
                    acc[2] += row[i + 2]
                    n += 1
            o = (ty * tw + tx) * 3
            out[o:o + 3] = bytes(v // n for v in acc)
    write_png(dst, tw, th, out)


if __name__ == "__main__":
    main()
