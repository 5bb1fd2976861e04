#!/usr/bin/env python3
"""Under the tracker rules every module plays the rows openmpt123 plays, at the times it plays them,
and sounds like it: each file is checked for its row sequence, its first row's start, the start of
every later row and its render's envelope correlation. What is known to differ today is listed per
file with its cause; such a difference that goes away fails too, so that the list is kept true.

Exits 77 (skipped) when openmpt123 or script is not installed."""

import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_with_openmpt as compare  # noqa: E402
import make_behaviour_modules  # noqa: E402

LEAST_CORRELATION = 0.97
PERIOD_MS = 5  # how often openmpt123 shows its position: how closely its row times are known
# Real songs play mono at the default rate, where a tick's length is rounded. The crafted modules
# play in stereo (their pans count) at 32 kHz, where a tick at tempo 125 is 640 frames, 40 whole
# blocks: there the rounding does not hide the behaviour each shows.
CORPUS_RATE, CORPUS_CHANNELS = 44100, 1
BEHAVIOURS_RATE, BEHAVIOURS_CHANNELS = 32000, 2

# file -> {check: cause} for what differs from openmpt123 today. Checks: "rows" (the sequence of
# (order, row)), "start" (when the first row starts), "times" (when each later row starts, counted
# from the first), "sound" (envelope correlation of the renders).
KNOWN_IN_CORPUS = {}

# The same for the crafted modules of make_behaviour_modules.py.
_MONO_STEREO = "our loader mixes a stereo sample down to mono: the tone plays on both sides"
KNOWN_IN_BEHAVIOURS = {
    "stereo_left_8.it": {"sound": _MONO_STEREO},
    "stereo_right_8.it": {"sound": _MONO_STEREO},
    "stereo_left_16.it": {"sound": _MONO_STEREO},
    "stereo_right_16.it": {"sound": _MONO_STEREO},
}


def differences(result):
    """The checks the file fails, each with what was measured."""
    if result.error:
        return {"rows": result.error}
    found = {}
    if not result.rows_identical:
        found["rows"] = compare.describe(result)
    tolerance = PERIOD_MS + 1
    if abs(result.first_row_offset_ms) > tolerance:
        found["start"] = f"ours {result.first_row_offset_ms:+.1f} ms"
    if result.max_time_difference_ms > tolerance:
        found["times"] = f"up to {result.max_time_difference_ms:.1f} ms apart"
    if not result.sounds_alike(LEAST_CORRELATION):
        found["sound"] = f"correlation {result.correlation:.3f}"
    return found


def check(results, known):
    """Failures: differences not in `known`, and known ones that no longer show."""
    failures = []
    names = {r.file for r in results}
    failures += [f"{name}: in the known differences but not played" for name in sorted(set(known) - names)]
    for result in results:
        expected = known.get(result.file, {})
        found = differences(result)
        for what in sorted(set(found) - set(expected)):
            failures.append(f"{result.file}: {what} differs: {found[what]}")
        for what in sorted(set(expected) - set(found)):
            failures.append(f"{result.file}: {what} now agrees with openmpt123: drop it from the known "
                            f"differences ({expected[what]})")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--zrvplay", required=True)
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument("--corpus", help="the folder of real modules")
    which.add_argument("--behaviours", action="store_true", help="the crafted per-behaviour modules")
    args = parser.parse_args()
    if not compare.peers_available():
        print("openmpt123 or script is not installed: skipped")
        return 77
    with tempfile.TemporaryDirectory(prefix="tracker-behaviours-") as scratch:
        if args.behaviours:
            paths, known = make_behaviour_modules.write_all(scratch), KNOWN_IN_BEHAVIOURS
            rate, channels = BEHAVIOURS_RATE, BEHAVIOURS_CHANNELS
        else:
            paths, known = compare.modules_in([args.corpus]), KNOWN_IN_CORPUS
            rate, channels = CORPUS_RATE, CORPUS_CHANNELS
        results = compare.compare_all(paths, args.zrvplay, rate, channels, PERIOD_MS, jobs=4)
    for result in results:
        print(compare.describe(result))
    failures = check(results, known)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
