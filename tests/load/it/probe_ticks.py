#!/usr/bin/env python3
"""Renders an IT file with zrvplay and openmpt123 (mono, 44100 Hz, linear interpolation) and prints
per tick (125 tempo: 882 frames) the pitch of each render, from its zero crossings, and its level:
how two players play a crafted module's pitch and volume effects, tick by tick.

  probe_ticks.py FILE.it [--zrvplay PATH] [--ticks N] [--tempo 125]
"""
import argparse
import array
import subprocess
import tempfile
import wave
import os


def frames_of(path):
    with wave.open(path) as w:
        data = array.array("h", w.readframes(w.getnframes()))
        if w.getnchannels() == 2:
            data = array.array("h", [(data[i] + data[i + 1]) // 2 for i in range(0, len(data), 2)])
        return data


def per_tick(data, tick):
    out = []
    for t in range(len(data) // tick):
        w = data[t * tick:(t + 1) * tick]
        crossings = [i + w[i] / (w[i] - w[i + 1]) for i in range(len(w) - 1) if w[i] > 0 >= w[i + 1]]
        hz = 44100 * (len(crossings) - 1) / (crossings[-1] - crossings[0]) if len(crossings) > 2 else 0
        rms = (sum(x * x for x in w) / len(w)) ** 0.5
        out.append((hz, rms))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--zrvplay", default="build/tools/zrvplay/zrvplay")
    ap.add_argument("--ticks", type=int, default=48)
    ap.add_argument("--tempo", type=int, default=125)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        ours, theirs = os.path.join(d, "ours.wav"), os.path.join(d, "theirs.wav")
        subprocess.run([a.zrvplay, "-q", "-o", ours, a.file], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["openmpt123", "--batch", "-q", "--force", "--filter", "2", "--no-float", "--dither", "0", "--samplerate", "44100",
                        "--channels", "1", "-o", theirs, a.file], check=True, stdout=subprocess.DEVNULL)
        tick = 44100 * 5 // (2 * a.tempo)
        o, t = per_tick(frames_of(ours), tick), per_tick(frames_of(theirs), tick)
    print("tick   ours Hz  theirs Hz   ours rms theirs rms")
    for i in range(min(a.ticks, len(o), len(t))):
        print(f"{i:4d} {o[i][0]:9.1f} {t[i][0]:10.1f} {o[i][1]:10.0f} {t[i][1]:10.0f}")


if __name__ == "__main__":
    main()
