#!/usr/bin/env python3
"""Plays modules with zrvplay under the tracker rules and with openmpt123, and prints one line per
file: whether both read the same rows in the same order (or the first row where they part), how far
apart the rows start, and how alike the two renders sound (correlation of their 20 ms RMS envelopes).

openmpt123 shows its position only on its progress display, which it draws only on a terminal:
`script` gives it one, and --period sets how often (in ms of audio) it redraws, hence how closely
its row start times are known.
"""

import argparse
import array
import concurrent.futures
import math
import operator
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass, field

ENVELOPE_MS = 20


@dataclass
class Row:
    order: int
    pattern: int
    row: int
    ms: float  # when it starts, from the start of the render

    def where(self):
        return f"{self.order}:{self.pattern}:{self.row}"


@dataclass
class Result:
    file: str
    error: str = ""
    ours: list = field(default_factory=list)
    theirs: list = field(default_factory=list)
    first_difference: int = -1  # index of the first row that differs, -1 when the sequences agree
    first_row_offset_ms: float = 0.0  # ours minus theirs, for the first row
    max_time_difference_ms: float = 0.0  # over the agreeing rows, once the first rows are aligned
    correlation: float = float("nan")
    both_silent: bool = False  # then there is no envelope to correlate, and the renders agree

    @property
    def rows_identical(self):
        return not self.error and self.first_difference < 0

    def sounds_alike(self, least_correlation):
        return not self.error and (self.both_silent or self.correlation >= least_correlation)


def peers_available():
    return shutil.which("openmpt123") is not None and shutil.which("script") is not None


def first_difference(ours, theirs):
    for i, (a, b) in enumerate(zip(ours, theirs)):
        if (a.order, a.row) != (b.order, b.row):
            return i
    return -1 if len(ours) == len(theirs) else min(len(ours), len(theirs))


_PLAYER = re.compile(r"Ord:+(\d+)/:*\d+ Pat:+(\d+) Row:+(\d+)")
_POSITION = re.compile(r"Position\.+: (\d+):(\d+\.\d+)")


def parse_progress(display):
    """The rows of openmpt123's progress display, each at the first position it was shown at.

    A row shown at position t began in the last redraw period before t. The last redraw, past the
    song's end, shows the row the song would go back to: a row played before, and dropped."""
    rows = []
    shown = None
    for line in re.split(r"[\r\n]+", display):
        player = _PLAYER.search(line)
        if player:
            now = tuple(int(x) for x in player.groups())
            fresh = now != shown
            shown = now
            continue
        position = _POSITION.search(line)
        if position and fresh:
            fresh = False
            minutes, seconds = position.groups()
            rows.append(Row(shown[0], shown[1], shown[2], (int(minutes) * 60 + float(seconds)) * 1000))
    if len(rows) > 1 and any((r.order, r.row) == (rows[-1].order, rows[-1].row) for r in rows[:-1]):
        rows.pop()
    return rows


def play_peer(path, wav, rate, channels, period_ms):
    command = (f"openmpt123 --batch --progress --update 1 --period {period_ms} --samplerate {rate} "
               f"--channels {channels} --no-float --force -o '{wav}' '{path}'")
    done = subprocess.run(["script", "-qc", command, "/dev/null"], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, errors="replace")
    if not os.path.exists(wav):
        raise RuntimeError("openmpt123 does not play it")
    return parse_progress(done.stdout)


def play_ours(zrvplay, path, wav, rate, channels):
    mode = "1" if channels == 2 else "3"
    done = subprocess.run([zrvplay, "--rules", "tracker", "--trace", "--rate", str(rate), "--mode", mode,
                           "-o", wav, path], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("zrvplay: " + done.stderr.strip())
    rows = []
    for line in done.stdout.splitlines():
        frame, order, pattern, row = (int(x) for x in line.split()[:4])
        rows.append(Row(order, pattern, row, frame * 1000.0 / rate))
    return rows


def envelopes(wav):
    """Per channel, the RMS over 20 ms windows, from the first sound on: the renders are aligned
    there, as the players need not start their first note at the same moment. Empty for a silent
    render."""
    with wave.open(wav) as w:
        if w.getsampwidth() != 2:
            raise RuntimeError(f"{wav}: not 16-bit")
        channels, rate = w.getnchannels(), w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    peak = max(map(abs, samples), default=0)
    if peak == 0:
        return []
    start = next(i for i, x in enumerate(samples) if abs(x) * 64 >= peak) // channels * channels
    window = rate * ENVELOPE_MS // 1000
    out = []
    for c in range(channels):
        channel = samples[start + c::channels]
        out.append([math.sqrt(sum(map(operator.mul, part, part)) / window)
                    for part in (channel[i:i + window] for i in range(0, len(channel) - window + 1, window))])
    return out


def correlation(a, b):
    """Pearson's correlation of two envelopes over the length of the shorter."""
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    mean_a, mean_b = sum(a) / max(n, 1), sum(b) / max(n, 1)
    cov = sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b))
    var_a = sum((x - mean_a) ** 2 for x in a)
    var_b = sum((y - mean_b) ** 2 for y in b)
    if var_a == 0 and var_b == 0:
        return float("nan")  # both flat: nothing to compare
    if var_a == 0 or var_b == 0:
        return 0.0
    return cov / math.sqrt(var_a * var_b)


def sound_likeness(ours, theirs):
    """The least correlation of the channels' envelopes: each side's balance of left and right may
    differ (a scale on each channel), where a sound on the wrong side may not."""
    if len(ours) != len(theirs):
        return 0.0
    found = [c for c in map(correlation, ours, theirs) if not math.isnan(c)]
    return min(found, default=float("nan"))


def compare(path, zrvplay, rate=44100, channels=2, period_ms=1):
    result = Result(os.path.basename(path))
    with tempfile.TemporaryDirectory(prefix="tracker-diff-") as scratch:
        ours_wav, theirs_wav = os.path.join(scratch, "ours.wav"), os.path.join(scratch, "theirs.wav")
        try:
            result.theirs = play_peer(path, theirs_wav, rate, channels, period_ms)
            result.ours = play_ours(zrvplay, path, ours_wav, rate, channels)
            ours_sound, theirs_sound = envelopes(ours_wav), envelopes(theirs_wav)
            result.both_silent = not ours_sound and not theirs_sound
            result.correlation = sound_likeness(ours_sound, theirs_sound)
        except (RuntimeError, ValueError, wave.Error, EOFError) as e:
            result.error = str(e)
            return result
    ours, theirs = result.ours, result.theirs
    result.first_difference = first_difference(ours, theirs)
    if ours and theirs:
        result.first_row_offset_ms = ours[0].ms - theirs[0].ms
        agreeing = len(ours) if result.first_difference < 0 else result.first_difference
        result.max_time_difference_ms = max(
            (abs((a.ms - ours[0].ms) - (b.ms - theirs[0].ms)) for a, b in zip(ours[:agreeing], theirs)),
            default=0.0)
    return result


def describe(result):
    if result.error:
        return f"{result.file}: {result.error}"
    ours, theirs = result.ours, result.theirs
    if result.rows_identical:
        rows = f"rows identical ({len(ours)})"
    else:
        i = result.first_difference
        mine = ours[i].where() if i < len(ours) else "end"
        peer = theirs[i].where() if i < len(theirs) else "end"
        rows = f"rows differ at {i}: ours {mine} theirs {peer} (ours {len(ours)}, theirs {len(theirs)})"
    sound = "both renders silent" if result.both_silent else f"envelope correlation {result.correlation:.3f}"
    return (f"{result.file}: {rows}; first row {result.first_row_offset_ms:+.1f} ms, "
            f"then at most {result.max_time_difference_ms:.1f} ms apart; {sound}")


def summary(results):
    """One line over many files: how many play openmpt123's rows and how alike they sound."""
    played = [r for r in results if not r.error]
    identical = sum(r.rows_identical for r in played)
    correlations = sorted(1.0 if r.both_silent else r.correlation for r in played
                          if r.both_silent or not math.isnan(r.correlation))
    median = correlations[len(correlations) // 2] if correlations else float("nan")
    alike = sum(c >= 0.95 for c in correlations)
    return (f"{len(results)} files: {len(played)} played, {identical} with openmpt123's rows, "
            f"median correlation {median:.3f}, {alike} at 0.95 or more")


def compare_all(paths, zrvplay, rate, channels, period_ms, jobs):
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(lambda p: compare(p, zrvplay, rate, channels, period_ms), paths))


def modules_in(paths):
    """The files named, and the files of the folders named, but WAV files: openmpt123 plays
    none."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            files += sorted(os.path.join(path, f) for f in os.listdir(path)
                            if os.path.isfile(os.path.join(path, f)) and not f.endswith((".wav", ".md")))
        else:
            files.append(path)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("paths", nargs="+", help="module files or folders of them")
    parser.add_argument("--zrvplay", default="zrvplay")
    parser.add_argument("--rate", type=int, default=44100)
    parser.add_argument("--channels", type=int, choices=(1, 2), default=2)
    parser.add_argument("--period", type=int, default=1,
                        help="ms of audio between openmpt123's redraws: how closely its row times are known")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    if not peers_available():
        print("openmpt123 or script is not installed", file=sys.stderr)
        return 77
    results = compare_all(modules_in(args.paths), args.zrvplay, args.rate, args.channels, args.period,
                          args.jobs)
    for result in results:
        print(describe(result))
    if len(results) > 1:
        print(summary(results))
    return 0 if all(r.rows_identical for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
