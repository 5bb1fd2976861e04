"""The installed Python module on its own: one second of a song to numpy, equal to a WAV file's
16-bit stereo sound, and junk refused with zrv.Error.
   python3 render_numpy.py PREFIX SONG WAV JUNK"""
import sys

import numpy
import zrv

prefix, song, wav, junk = sys.argv[1:]
if not zrv.__file__.startswith(prefix + "/"):
    sys.exit(f"zrv comes from {zrv.__file__}, not from {prefix}")

player = zrv.Player.from_file(song)
second = player.render(player.rate)
if second.dtype != numpy.int16 or second.shape != (44100, 2):
    sys.exit(f"render gave {second.dtype} {second.shape}, not int16 (44100, 2)")
with open(wav, "rb") as f:
    expected = numpy.frombuffer(f.read()[-44100 * 4:], dtype="<i2").reshape(-1, 2)
if not numpy.array_equal(second, expected):
    sys.exit("the numpy second differs from the C program's")

try:
    zrv.Player.from_file(junk)
    sys.exit("zrv played junk")
except zrv.Error as refused:
    if refused.code != 24 or str(refused) != "Error 24 : Unknown file type":
        sys.exit(f"junk refused as {refused.code}: {refused}")
print(f"{player.info.format}: {second.shape[0]} frames")
