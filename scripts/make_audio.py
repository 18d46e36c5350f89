#!/usr/bin/env python3
"""Synthesises the game's small sound files into assets/audio (mono, 16-bit, 22050 Hz WAV).

Run it again to regenerate them; the output is deterministic. The files are committed so that
a build needs no Python.
"""
import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "audio")


def note(freq, secs, vol=0.3, shape="sine", decay=4.0):
    n = int(secs * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-decay * t) * min(1.0, t * 200)
        if shape == "sine":
            s = math.sin(2 * math.pi * freq * t)
        elif shape == "square":
            s = 1.0 if math.sin(2 * math.pi * freq * t) >= 0 else -1.0
            s *= 0.4
        else:  # triangle
            p = (t * freq) % 1.0
            s = 4 * abs(p - 0.5) - 1
        out.append(s * vol * env)
    return out


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def seq(notes, step, **kw):
    out = []
    for f in notes:
        out += note(f, step, **kw) if f else [0.0] * int(step * RATE)
    return out


def write(name, samples):
    path = os.path.join(OUT, name)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))


def hz(semitones_from_a4):
    return 440.0 * 2 ** (semitones_from_a4 / 12)


def main():
    os.makedirs(OUT, exist_ok=True)
    # Menu: a calm arpeggio in C major over a soft bass, 8 s, loops.
    c, e, g, a = hz(-9), hz(-5), hz(-2), hz(0)
    melody = seq([c, e, g, e, a, g, e, g] * 4, 0.25, vol=0.22, shape="triangle", decay=3)
    bass = seq([c / 2, c / 2, a / 4, a / 4, hz(-16) / 2, hz(-16) / 2, g / 4, g / 4], 1.0, vol=0.18, decay=1.2)
    write("menu_music.wav", mix(melody, bass))
    # Gameplay: brisker, 8 s, loops.
    d, f, a2, b = hz(-7), hz(-4), hz(0), hz(2)
    lead = seq([d, f, a2, f, b, a2, f, a2, d, 0, a2, f, b, 0, a2, f] * 2, 0.25, vol=0.2, shape="square", decay=6)
    pulse = seq([d / 2, 0, d / 2, 0, hz(-14) / 2, 0, hz(-14) / 2, 0] * 2, 0.5, vol=0.2, decay=5)
    write("gameplay_music.wav", mix(lead, pulse))
    write("button_click.wav", note(1800, 0.05, vol=0.5, decay=60))
    write("typing_click.wav", note(2600, 0.025, vol=0.35, shape="square", decay=120))
    write("mission_failed.wav", seq([hz(-2), hz(-6), hz(-10), hz(-14)], 0.22, vol=0.35, shape="triangle", decay=4))
    write("mission_completed.wav", seq([hz(-9), hz(-5), hz(-2), hz(3)], 0.16, vol=0.35, shape="triangle", decay=3) + note(hz(3), 0.5, vol=0.3, decay=3))


if __name__ == "__main__":
    main()
