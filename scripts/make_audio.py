#!/usr/bin/env python3
"""Synthesises every sound of the game into assets/audio.

- The interface clips (button_click, typing_click, mission_failed, mission_completed) stay
  short 16-bit WAV files, mono, 44.1 kHz.
- The two music tracks (menu_music, gameplay_music) are stereo 44.1 kHz, more than a minute
  long, composed here note by note and encoded as Ogg Vorbis; they loop without a seam because
  the reverb tail of the last bar is folded back onto the first.
- The world's sounds (footsteps, the engine at three speeds, tyres, door, gate, barrier,
  pick-up, star, coins, the ambience of the street, park, market and beach) are Ogg Vorbis.

Every clip is brought to one loudness (RMS over its sounding part, in dBFS; see TARGETS) and
`--check` measures the committed files with sox and fails when one strays. The output is
deterministic (fixed seeds); the files are committed so that a build needs no Python.
Needs python3-numpy, sox and vorbis-tools (oggenc).
"""
import math
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "audio")

# Loudness targets (RMS dBFS over the sounding part). Music and ambience sit under the effects
# because they play for long stretches; every effect shares one target.
EFFECT_DB = -18.0
MUSIC_DB = -18.0
AMBIENCE_DB = -26.0
TOLERANCE_DB = 2.0


# ---------------------------------------------------------------------------------------------
# Building blocks


def t_axis(secs):
    return np.arange(int(secs * RATE)) / RATE


def env_adsr(n, a=0.01, d=0.1, s=0.7, r=0.2):
    """Attack, decay, sustain, release envelope over n samples (times in seconds)."""
    e = np.full(n, s, dtype=np.float64)
    na, nd, nr = int(a * RATE), int(d * RATE), int(r * RATE)
    na = max(1, min(na, n))
    e[:na] = np.linspace(0, 1, na)
    nd = max(0, min(nd, n - na))
    if nd:
        e[na:na + nd] = np.linspace(1, s, nd)
    nr = max(1, min(nr, n))
    e[n - nr:] *= np.linspace(1, 0, nr)
    return e


def tone(freq, secs, harmonics=(1.0,), detune=0.0, phase=0.0):
    t = t_axis(secs)
    out = np.zeros_like(t)
    for k, amp in enumerate(harmonics, start=1):
        if freq * k >= RATE / 2:
            break
        out += amp * np.sin(2 * np.pi * freq * k * (1 + detune) * t + phase * k)
    return out


def noise(secs, rng):
    return rng.uniform(-1, 1, int(secs * RATE))


def lowpass(x, cutoff):
    """A gentle low-pass made in the frequency domain (no ringing at these slopes)."""
    bins = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    bins *= 1 / np.sqrt(1 + (f / cutoff) ** 4)
    return np.fft.irfft(bins, len(x))


def highpass(x, cutoff):
    bins = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    bins *= 1 / np.sqrt(1 + (cutoff / np.maximum(f, 1e-3)) ** 4)
    return np.fft.irfft(bins, len(x))


def bandpass(x, lo, hi):
    return lowpass(highpass(x, lo), hi)


def reverb_loop(x, secs=1.6, mix=0.25, seed=7):
    """Convolves with a decaying noise tail; the tail that runs past the end wraps to the start,
    so a looping track has no seam."""
    rng = np.random.default_rng(seed)
    n = int(secs * RATE)
    ir = rng.normal(0, 1, n) * np.exp(-np.arange(n) / (RATE * secs / 6))
    ir = lowpass(ir, 5000)
    ir /= np.sqrt(np.sum(ir ** 2))
    size = len(x) + n
    wet = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)
    folded = wet[:len(x)].copy()
    folded[:n] += wet[len(x):len(x) + n]
    return (1 - mix) * x + mix * folded


def hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def place(buf, sig, at, gain=1.0, wrap=True):
    """Adds sig into buf from sample `at`; what runs past the end wraps to the start (loops)."""
    n = len(sig)
    end = at + n
    if end <= len(buf):
        buf[at:end] += gain * sig
    else:
        k = len(buf) - at
        buf[at:] += gain * sig[:k]
        if wrap:
            buf[:n - k] += gain * sig[k:]


def pan(mono, p):
    """Equal-power pan, p in -1 (left) .. 1 (right); returns (2, n)."""
    a = (p + 1) * np.pi / 4
    return np.stack([np.cos(a) * mono, np.sin(a) * mono])


def rms_db(x):
    """RMS in dBFS over the part of the clip that sounds (frames above -50 dB of the peak)."""
    mono = x if x.ndim == 1 else x.mean(axis=0)
    frame = 1024
    n = len(mono) // frame
    if n == 0:
        return 20 * math.log10(max(1e-9, float(np.sqrt(np.mean(mono ** 2)))))
    frames = mono[:n * frame].reshape(n, frame)
    energies = np.sqrt(np.mean(frames ** 2, axis=1))
    keep = energies > energies.max() * 10 ** (-50 / 20)
    return 20 * math.log10(max(1e-9, float(np.sqrt(np.mean(frames[keep] ** 2)))))


def normalise(x, target_db):
    x = x * 10 ** ((target_db - rms_db(x)) / 20)
    peak = np.max(np.abs(x))
    if peak > 0.98:  # a soft limiter keeps the peaks under full scale without clipping
        x = np.tanh(x / 0.98 * 1.2) * 0.98 / math.tanh(1.2)
        x = x * 10 ** ((target_db - rms_db(x)) / 20)
        x = np.clip(x, -0.99, 0.99)
    return x


def fade_edges(x, secs=0.004):
    n = int(secs * RATE)
    if x.ndim == 1:
        x[:n] *= np.linspace(0, 1, n)
        x[-n:] *= np.linspace(1, 0, n)
    else:
        x[:, :n] *= np.linspace(0, 1, n)
        x[:, -n:] *= np.linspace(1, 0, n)
    return x


# ---------------------------------------------------------------------------------------------
# Writing


def to_pcm(x):
    x = np.clip(x, -1, 1)
    if x.ndim == 1:
        inter = x
        ch = 1
    else:
        inter = x.T.reshape(-1)
        ch = x.shape[0]
    return (inter * 32767).astype("<i2").tobytes(), ch


def write_wav(path, x):
    data, ch = to_pcm(x)
    with wave.open(path, "wb") as w:
        w.setnchannels(ch)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def write_ogg(name, x, quality):
    path = os.path.join(OUT, name + ".ogg")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, name + ".wav")
        write_wav(src, x)
        # --serial keeps the stream identical from run to run.
        subprocess.run(["oggenc", "-Q", "--serial", "22", "-q", str(quality), "-o", path, src],
                       check=True)


def write(name, x, target_db, ogg=True, quality=3):
    x = normalise(fade_edges(np.array(x, dtype=np.float64)), target_db)
    if ogg:
        write_ogg(name, x, quality)
    else:
        write_wav(os.path.join(OUT, name + ".wav"), x)


# ---------------------------------------------------------------------------------------------
# Instruments


def pluck(freq, secs, bright=1.0):
    n = int(secs * RATE)
    harm = tuple((0.6 ** k) * bright ** k for k in range(8))
    s = tone(freq, secs, harm)
    t = np.arange(n) / RATE
    return s * np.exp(-t * 3.5) * env_adsr(n, 0.004, 0.05, 1.0, 0.05)


def pad(freq, secs):
    harm = (1.0, 0.5, 0.33, 0.25, 0.2, 0.14)
    s = 0.5 * tone(freq, secs, harm, detune=-0.002) + 0.5 * tone(freq, secs, harm, detune=0.002)
    return lowpass(s, 1800) * env_adsr(len(s), 0.4, 0.3, 0.8, 0.6)


def bell(freq, secs):
    t = t_axis(secs)
    s = (np.sin(2 * np.pi * freq * t) + 0.4 * np.sin(2 * np.pi * freq * 2.76 * t)
         + 0.2 * np.sin(2 * np.pi * freq * 5.4 * t))
    return s * np.exp(-t * 4) * env_adsr(len(t), 0.002, 0.01, 1, 0.05)


def lead(freq, secs):
    harm = (1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14)  # a soft square
    t = t_axis(secs)
    vib = 1 + 0.004 * np.sin(2 * np.pi * 5.5 * t) * np.minimum(1, t * 3)
    s = np.zeros_like(t)
    for k, amp in enumerate(harm, start=1):
        if amp:
            s += amp * np.sin(2 * np.pi * freq * k * np.cumsum(vib) / RATE)
    return lowpass(s, 3500) * env_adsr(len(t), 0.02, 0.1, 0.75, 0.08)


def bass(freq, secs):
    s = tone(freq, secs, (1.0, 0.5, 0.2, 0.1))
    return s * env_adsr(len(s), 0.005, 0.15, 0.6, 0.05)


def kick():
    t = t_axis(0.35)
    f = 50 + 90 * np.exp(-t * 30)
    return np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t * 9)


def snare(rng):
    t = t_axis(0.2)
    body = np.sin(2 * np.pi * 190 * t) * np.exp(-t * 25)
    hiss = bandpass(noise(0.2, rng), 1500, 8000) * np.exp(-t * 18)
    return 0.5 * body + hiss


def hat(rng, open_=False):
    secs = 0.25 if open_ else 0.06
    t = t_axis(secs)
    return highpass(noise(secs, rng), 7000) * np.exp(-t * (12 if open_ else 60))


# ---------------------------------------------------------------------------------------------
# Music

# Chords as MIDI notes (root first).
C, Am, F, G, Em, Dm = (48, 52, 55), (45, 48, 52), (41, 45, 48), (43, 47, 50), (40, 43, 47), \
    (38, 41, 45)


def render_song(bpm, bars, progression, melody_fn, drums, seed, bright):
    rng = np.random.default_rng(seed)
    beat = 60 / bpm
    total = int(bars * 4 * beat * RATE)
    L = np.zeros((2, total))
    pads = np.zeros(total)
    plucks_l = np.zeros(total)
    plucks_r = np.zeros(total)
    basses = np.zeros(total)
    leads = np.zeros(total)
    perc = np.zeros((2, total))
    k, s, h, ho = kick(), snare(rng), hat(rng), hat(rng, True)
    for bar in range(bars):
        chord = progression[bar % len(progression)]
        start = int(bar * 4 * beat * RATE)
        for note in chord:
            place(pads, pad(hz(note + 12), 4 * beat + 0.5), start, 0.18)
        # Arpeggio across the bar in eighths, alternating sides.
        arp = [chord[0], chord[1], chord[2], chord[1] + 12, chord[2], chord[1], chord[0] + 12,
               chord[2]]
        for i, note in enumerate(arp):
            at = start + int(i * beat / 2 * RATE)
            tgt = plucks_l if i % 2 == 0 else plucks_r
            place(tgt, pluck(hz(note + 12), beat * 1.5, bright), at, 0.22)
        # Bass: root on the beats, the fifth on the last.
        for i in range(4):
            note = chord[0] - 12 if i < 3 else chord[2] - 12
            place(basses, bass(hz(note), beat * 0.9), start + int(i * beat * RATE), 0.45)
        for at_beat, note, length in melody_fn(bar, chord, rng):
            at = start + int(at_beat * beat * RATE)
            place(leads, lead(hz(note), length * beat), at, 0.2)
        if drums and bar >= 2:
            for i in range(4):
                at = start + int(i * beat * RATE)
                if i in (0, 2) or (drums == 2 and i == 3 and bar % 2):
                    place(perc[0], k, at, 0.7)
                    place(perc[1], k, at, 0.7)
                if i in (1, 3):
                    place(perc[0], s, at, 0.28)
                    place(perc[1], s, at, 0.32)
                for half in range(2 if drums == 2 else 1):
                    hat_at = at + int(half * beat / 2 * RATE) + (int(beat / 2 * RATE) if drums == 1
                                                                    else 0)
                    hh = ho if (drums == 2 and i == 3 and half == 1) else h
                    place(perc[1], hh, hat_at % total, 0.16)
                    place(perc[0], hh, hat_at % total, 0.08)
    L += pan(pads, -0.2) + pan(pads, 0.2)
    L += pan(plucks_l, -0.5) + pan(plucks_r, 0.5)
    L += pan(basses, 0)
    L += pan(leads, 0.1)
    L = np.stack([reverb_loop(L[0], seed=seed), reverb_loop(L[1], seed=seed + 1)])
    L += perc
    return L


def pentatonic_melody(scale, density, seed_shift):
    def melody(bar, chord, rng):
        notes = []
        at = 0.0
        # Every fourth bar rests, so the tune breathes; the pattern repeats in eight-bar phrases.
        if bar % 4 == 3:
            return notes
        local = np.random.default_rng(1000 + seed_shift + bar % 8)
        while at < 4:
            length = local.choice([0.5, 1.0, 1.0, 1.5, 2.0]) / density
            if local.random() < 0.8:
                choices = [n for n in scale if (n - chord[0]) % 12 in (0, 4, 7, 3, 9, 2)]
                notes.append((at, int(local.choice(choices)), min(length, 4 - at)))
            at += length
        return notes
    return melody


def menu_music():
    # Calm, 84 beats a minute, C major: I vi IV V, 24 bars = 68.6 s.
    scale = [72, 74, 76, 79, 81, 84]
    return render_song(84, 24, [C, Am, F, G], pentatonic_melody(scale, 1.0, 0), drums=1,
                       seed=11, bright=0.8)


def gameplay_music():
    # Brisk, 116 beats a minute: vi IV I V in C with a busier beat, 32 bars = 66.2 s.
    scale = [69, 72, 74, 76, 79, 81]
    return render_song(116, 32, [Am, F, C, G, Am, F, Dm, Em], pentatonic_melody(scale, 1.6, 50),
                       drums=2, seed=23, bright=1.0)


# ---------------------------------------------------------------------------------------------
# Interface and world sounds


def footstep(rng, run):
    secs = 0.16 if run else 0.2
    t = t_axis(secs)
    thud = np.sin(2 * np.pi * (90 + 60 * np.exp(-t * 40)) * t) * np.exp(-t * (40 if run else 30))
    grit = bandpass(noise(secs, rng), 600, 4000) * np.exp(-t * (45 if run else 35))
    return 0.6 * thud + (0.7 if run else 0.5) * grit


def engine_loop(rpm_hz, secs, seed):
    """A four-stroke hum: firing pulses at rpm_hz with harmonics and a little rumble; the loop
    holds a whole number of cycles so it repeats without a click."""
    rng = np.random.default_rng(seed)
    cycles = round(rpm_hz * secs)
    secs = cycles / rpm_hz
    t = t_axis(secs)
    s = np.zeros_like(t)
    for k, amp in enumerate((1.0, 0.7, 0.45, 0.3, 0.2, 0.12, 0.08), start=1):
        s += amp * np.sin(2 * np.pi * rpm_hz * k * t + k * 0.7)
    rumble = lowpass(noise(secs, rng), rpm_hz * 3)
    rumble = rumble / (np.max(np.abs(rumble)) + 1e-9)
    s += 0.25 * rumble * (1 + 0.5 * np.sin(2 * np.pi * rpm_hz / 2 * t))
    s = lowpass(s, 2500)
    return np.stack([s, s])


def tyre_squeal(secs, seed):
    rng = np.random.default_rng(seed)
    t = t_axis(secs)
    f = 1900 + 120 * np.sin(2 * np.pi * 3 * t) + 60 * np.sin(2 * np.pi * 7.3 * t)
    s = np.sin(2 * np.pi * np.cumsum(f) / RATE) * 0.5
    s += 0.5 * bandpass(noise(secs, rng), 1500, 5000)
    # Whole periods of the slow wobble (3 Hz and 7.3 Hz do not share one) give a soft seam;
    # a short cross-fade hides the rest.
    return crossfade_loop(s, 0.05)


def crossfade_loop(x, secs):
    n = int(secs * RATE)
    head = x[:n].copy()
    out = x[n:].copy()
    out[-n:] = out[-n:] * np.linspace(1, 0, n) + head * np.linspace(0, 1, n)
    return out


def door(rng):
    t = t_axis(0.9)
    creak_f = 320 + 80 * np.sin(2 * np.pi * 1.3 * t)
    creak = np.sign(np.sin(2 * np.pi * np.cumsum(creak_f) / RATE)) * 0.3
    creak = bandpass(creak, 300, 3000) * env_adsr(len(t), 0.05, 0.2, 0.6, 0.3)
    latch = np.zeros_like(t)
    click = bandpass(noise(0.05, rng), 1500, 6000) * np.exp(-t_axis(0.05) * 90)
    latch[:len(click)] += click
    return 0.7 * creak + latch


def gate(rng):
    t = t_axis(1.1)
    f = 520 + 160 * t + 40 * np.sin(2 * np.pi * 2.1 * t)
    squeak = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-((t - 0.4) / 0.35) ** 2)
    clank = np.zeros_like(t)
    hit = bell(420, 0.5) * 0.6 + bandpass(noise(0.5, rng), 800, 5000) * np.exp(-t_axis(0.5) * 20)
    place(clank, hit, int(0.8 * RATE), 1.0, wrap=False)
    return 0.5 * squeak + clank


def barrier(rng):
    t = t_axis(1.6)
    motor = tone(110, 1.6, (1, 0.6, 0.4, 0.3, 0.2)) * (1 + 0.2 * np.sin(2 * np.pi * 9 * t))
    motor = lowpass(motor, 1500) * env_adsr(len(t), 0.1, 0.1, 1.0, 0.25)
    thunk = np.zeros_like(t)
    place(thunk, kick() * 0.8, int(1.4 * RATE), 1.0, wrap=False)
    return 0.6 * motor + thunk + 0.1 * bandpass(noise(1.6, rng), 200, 800)


def pickup():
    out = np.zeros(int(0.35 * RATE))
    place(out, bell(hz(84), 0.3), 0, 0.6, wrap=False)
    place(out, bell(hz(91), 0.25), int(0.08 * RATE), 0.6, wrap=False)
    return out


def star():
    out = np.zeros(int(0.7 * RATE))
    for i, n in enumerate((84, 88, 91, 96)):
        place(out, bell(hz(n), 0.5), int(i * 0.06 * RATE), 0.5, wrap=False)
    return out


def coin():
    out = np.zeros(int(0.22 * RATE))
    place(out, bell(hz(95), 0.2), 0, 0.6, wrap=False)
    place(out, bell(hz(100), 0.15), int(0.05 * RATE), 0.5, wrap=False)
    return out


def ambience(kind, secs, seed):
    """Soft looped beds: broadband noise shaped per place, with a few events on top."""
    rng = np.random.default_rng(seed)
    n = int(secs * RATE)
    bed = np.zeros((2, n))
    if kind == "street":
        for c in range(2):
            bed[c] = lowpass(noise(secs, rng), 500) * 0.8
        # Cars passing: swells of filtered noise moving across the stereo field.
        for i in range(4):
            at = int((i * secs / 4 + rng.uniform(0, 2)) * RATE)
            swell = lowpass(noise(3.0, rng), 900) * np.hanning(int(3.0 * RATE))
            direction = 1 if i % 2 else -1
            p = np.linspace(-direction, direction, len(swell))
            place(bed[0], swell * np.cos((p + 1) * np.pi / 4), at % n, 1.2)
            place(bed[1], swell * np.sin((p + 1) * np.pi / 4), at % n, 1.2)
    elif kind == "park":
        for c in range(2):
            bed[c] = bandpass(noise(secs, rng), 200, 2500) * 0.25  # leaves
        for i in range(14):  # birdsong: short chirps
            at = int(rng.uniform(0, secs) * RATE)
            f0 = rng.uniform(2500, 4200)
            ch = t_axis(0.12)
            chirp = np.sin(2 * np.pi * np.cumsum(f0 + 1500 * np.sin(np.pi * ch / 0.12)) / RATE)
            chirp *= np.hanning(len(ch))
            side = rng.uniform(-0.8, 0.8)
            for j in range(int(rng.integers(2, 5))):
                pp = pan(chirp, side)
                place(bed[0], pp[0], (at + j * int(0.16 * RATE)) % n, 0.5)
                place(bed[1], pp[1], (at + j * int(0.16 * RATE)) % n, 0.5)
    elif kind == "market":
        for c in range(2):  # murmur: speech-band noise wobbling in level
            mod = 1 + 0.5 * lowpass(noise(secs, rng), 4) * 20
            bed[c] = bandpass(noise(secs, rng), 250, 1800) * np.clip(mod, 0.3, 2)
        for i in range(6):  # a cup, a till, a bag
            at = int(rng.uniform(0, secs) * RATE)
            pp = pan(bell(rng.uniform(900, 1600), 0.3) * 0.4, rng.uniform(-0.7, 0.7))
            place(bed[0], pp[0], at % n, 0.4)
            place(bed[1], pp[1], at % n, 0.4)
    elif kind == "beach":
        t = t_axis(secs)
        for c in range(2):  # waves: noise swelling every ~6.5 s
            wave_env = 0.35 + 0.65 * np.sin(np.pi * ((t / (secs / 3) + 0.3 * c) % 1)) ** 3
            bed[c] = lowpass(noise(secs, rng), 1400) * wave_env
    for c in range(2):
        bed[c] = crossfade_loop(np.concatenate([bed[c], bed[c][:int(0.5 * RATE)]]), 0.5)
    return bed


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(5)
    # The interface's clips keep their names and moments; WAV, mono.
    for old in ("menu_music.wav", "gameplay_music.wav"):
        if os.path.exists(os.path.join(OUT, old)):
            os.remove(os.path.join(OUT, old))
    click = tone(1800, 0.05, (1, 0.3)) * np.exp(-t_axis(0.05) * 60)
    write("button_click", click, EFFECT_DB, ogg=False)
    typing = tone(2600, 0.03, (1, 0, 0.3)) * np.exp(-t_axis(0.03) * 120)
    write("typing_click", typing, EFFECT_DB, ogg=False)
    fail = np.zeros(int(1.2 * RATE))
    for i, n in enumerate((67, 63, 60, 55)):
        place(fail, pluck(hz(n), 0.5, 0.7), int(i * 0.22 * RATE), 1, wrap=False)
    write("mission_failed", fail, EFFECT_DB, ogg=False)
    win = np.zeros(int(1.3 * RATE))
    for i, n in enumerate((60, 64, 67, 72)):
        place(win, pluck(hz(n), 0.6, 1.0), int(i * 0.16 * RATE), 1, wrap=False)
    place(win, bell(hz(84), 0.6), int(0.64 * RATE), 0.6, wrap=False)
    write("mission_completed", win, EFFECT_DB, ogg=False)

    write("menu_music", menu_music(), MUSIC_DB, quality=2)
    write("gameplay_music", gameplay_music(), MUSIC_DB, quality=2)

    write("footstep_walk", footstep(rng, False), EFFECT_DB)
    write("footstep_run", footstep(rng, True), EFFECT_DB)
    # The engine at idle, cruising and high revs (firing rate in Hz): the car cross-fades
    # between them by its speed, which a listener hears as the pitch rising.
    write("engine_idle", engine_loop(28, 2.0, 1), EFFECT_DB)
    write("engine_mid", engine_loop(55, 2.0, 2), EFFECT_DB)
    write("engine_high", engine_loop(95, 2.0, 3), EFFECT_DB)
    write("tyre_squeal", tyre_squeal(1.5, 4), EFFECT_DB)
    write("door_open", door(rng), EFFECT_DB)
    write("gate_open", gate(rng), EFFECT_DB)
    write("barrier_open", barrier(rng), EFFECT_DB)
    write("pickup", pickup(), EFFECT_DB)
    write("star", star(), EFFECT_DB)
    write("coin", coin(), EFFECT_DB)
    for i, kind in enumerate(("street", "park", "market", "beach")):
        write("ambience_" + kind, ambience(kind, 20.0, 40 + i), AMBIENCE_DB, quality=1)


def target_of(name):
    if name.endswith("_music"):
        return MUSIC_DB
    if name.startswith("ambience_"):
        return AMBIENCE_DB
    return EFFECT_DB


def sox_rms_db(path):
    """RMS of the sounding part, measured by sox: the clip with its silences removed."""
    with tempfile.TemporaryDirectory() as tmp:
        trimmed = os.path.join(tmp, "t.wav")
        subprocess.run(["sox", path, "-c", "1", trimmed, "silence", "1", "0.01", "-50d",
                        "reverse", "silence", "1", "0.01", "-50d", "reverse"], check=True)
        stats = subprocess.run(["sox", trimmed, "-n", "stats"], capture_output=True, text=True,
                               check=True).stderr
    for line in stats.splitlines():
        if line.startswith("RMS lev dB"):
            return float(line.split()[3])
    raise RuntimeError(path + ": sox printed no RMS level")


def check():
    """Measures every committed clip with sox; exits 1 when one strays from its target."""
    bad = 0
    for f in sorted(os.listdir(OUT)):
        name, ext = os.path.splitext(f)
        if ext not in (".wav", ".ogg"):
            continue
        level = sox_rms_db(os.path.join(OUT, f))
        target = target_of(name)
        ok = abs(level - target) <= TOLERANCE_DB
        bad += not ok
        print("%-22s %6.1f dB (target %5.1f) %s" % (f, level, target, "ok" if ok else "OFF"))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    if "--check" in sys.argv:
        check()
    else:
        main()
