#!/usr/bin/env python3
"""Writes a small IT file for comparing how players play one behaviour: one looped sample of a
constant level (no instruments), one pattern of cells given as row:channel:note:volume:command:info
(fields empty for none; note in IT numbers, 255 off, 254 cut), and the header's flags.

  write_it.py OUT.it [--flags 9] [--speed 6] [--tempo 125] [--rows 16] [--sine --c5 N] CELL...
"""
import argparse
import math
import struct


def pattern_data(cells, rows):
    by_row = {}
    for c in cells:
        by_row.setdefault(c[0], []).append(c[1:])
    out = bytearray()
    for r in range(rows):
        for ch, note, vol, cmd, info in by_row.get(r, []):
            mask = (1 if note is not None else 0) | (2 if note is not None and note < 120 else 0) | \
                   (4 if vol is not None else 0) | (8 if cmd else 0)
            out += bytes([0x80 | (ch + 1), mask])
            if note is not None:
                out.append(note)
                if note < 120:
                    out.append(1)
            if vol is not None:
                out.append(vol)
            if cmd:
                out += bytes([ord(cmd) - 64, info])
        out.append(0)
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--flags", type=int, default=9)
    ap.add_argument("--speed", type=int, default=6)
    ap.add_argument("--tempo", type=int, default=125)
    ap.add_argument("--rows", type=int, default=16)
    ap.add_argument("--level", type=int, default=96, help="the sample's constant level, signed 8-bit")
    ap.add_argument("--sine", action="store_true", help="a 32-frame sine instead, for measuring pitch")
    ap.add_argument("--c5", type=int, default=8363, help="the sample's C5 speed")
    ap.add_argument("--oneshot", action="store_true", help="the sample plays once, without its loop")
    ap.add_argument("cells", nargs="*")
    a = ap.parse_intermixed_args()
    cells = []
    for text in a.cells:
        f = (text.split(":") + [""] * 6)[:6]
        cells.append((int(f[0]), int(f[1]), int(f[2]) if f[2] else None, int(f[3]) if f[3] else None,
                      f[4] or None, int(f[5], 16) if f[5] else 0))
    frames = 256
    data = bytes([a.level & 0xFF, (-a.level) & 0xFF] * (frames // 2))  # loud at any pitch
    if a.sine:
        data = bytes(round(a.level * math.sin(2 * math.pi * i / 32)) & 0xFF for i in range(frames))
    pat = pattern_data(cells, a.rows)
    orders = bytes([0, 255])
    header_end = 192 + len(orders) + 4 + 4
    sample_at = header_end
    pattern_at = sample_at + 80
    data_at = pattern_at + 8 + len(pat)
    h = bytearray(192)
    h[0:4] = b"IMPM"
    h[4:30] = b"crafted".ljust(26, b"\0")
    struct.pack_into("<HHHHHHHH", h, 32, len(orders), 0, 1, 1, 0x0214, 0x0214, a.flags, 0)
    h[48], h[49], h[50], h[51], h[52] = 128, 48, a.speed, a.tempo, 128
    for c in range(64):
        h[64 + c] = 32
        h[128 + c] = 64
    s = bytearray(80)
    s[0:4] = b"IMPS"
    s[17], s[18], s[19] = 64, 1 if a.oneshot else 1 | 16, 64
    s[46] = 1
    struct.pack_into("<IIIIIII", s, 48, frames, 0, frames, a.c5, 0, 0, data_at)
    body = h + orders + struct.pack("<I", sample_at) + struct.pack("<I", pattern_at) + s
    body += struct.pack("<HH4x", len(pat), a.rows) + pat + data
    with open(a.out, "wb") as f:
        f.write(body)


if __name__ == "__main__":
    main()
