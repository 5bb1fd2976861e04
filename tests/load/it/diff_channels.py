#!/usr/bin/env python3
"""Finds where zrvplay and openmpt123 part on a real IT song: plays each pattern channel alone
(it_variant.py) with both players and prints, per channel, the correlation of the 20 ms envelopes on
the left and the right and the ratio of the levels (ours over theirs); with --windows, per stretch of
the song for one variant.

  diff_channels.py FILE.it [--zrvplay PATH] [--no-random] [--channels 1,2] [--windows SECONDS]
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tracker"))
from compare_with_openmpt import correlation, envelopes  # noqa: E402


def render_both(zrvplay, path, scratch):
    ours, theirs = os.path.join(scratch, "ours.wav"), os.path.join(scratch, "theirs.wav")
    subprocess.run([zrvplay, "-q", "--rules", "tracker", "--rate", "44100", "-o", ours, path], check=True)
    subprocess.run(["openmpt123", "--batch", "-q", "--force", "--no-float", "--samplerate", "44100", "-o", theirs,
                    path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return envelopes(ours), envelopes(theirs)


def level(env):
    return math.sqrt(sum(x * x for x in env) / max(len(env), 1))


def summary(ours, theirs):
    if not ours or not theirs:
        return f"silent: ours {bool(ours)}, theirs {bool(theirs)}"
    parts = []
    for side, a, b in zip("LR", ours, theirs):
        ratio = level(a) / level(b) if level(b) else float("inf")
        parts.append(f"{side} corr {correlation(a, b):6.3f} level {ratio:5.2f}")
    return "  ".join(parts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--zrvplay", default="build/tools/zrvplay/zrvplay")
    ap.add_argument("--no-random", action="store_true")
    ap.add_argument("--channels", help="1-based channels to look at (default: each used one)")
    ap.add_argument("--windows", type=float, help="seconds per stretch: one line per stretch of the song")
    ap.add_argument("--together", action="store_true", help="the given channels together, not one by one")
    a = ap.parse_args()
    variant = os.path.join(here, "it_variant.py")
    with tempfile.TemporaryDirectory(prefix="itdiff-") as scratch:
        song = os.path.join(scratch, "song.it")
        if a.channels:
            chosen = a.channels.split(",")
        else:
            chosen = [str(c) for c in range(1, 65)]
        groups = [",".join(chosen)] if a.together or a.windows else chosen
        for group in groups:
            args = [sys.executable, variant, a.file, song, "--channels", group]
            if a.no_random:
                args.append("--no-random")
            subprocess.run(args, check=True)
            ours, theirs = render_both(a.zrvplay, song, scratch)
            if not ours and not theirs:
                continue
            if not a.windows:
                print(f"channel {group:>4}: {summary(ours, theirs)}", flush=True)
                continue
            step = int(a.windows * 50)
            for i in range(0, min(len(ours[0]), len(theirs[0])), step):
                print(f"{i / 50:7.1f}s: {summary([c[i:i + step] for c in ours], [c[i:i + step] for c in theirs])}")


if __name__ == "__main__":
    main()
