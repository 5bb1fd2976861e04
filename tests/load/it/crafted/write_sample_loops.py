#!/usr/bin/env python3
"""Writes small IT files for comparing how players play a sample's own data: sustain loops
released into the normal loop or none, ping-pong sustain loops, and stereo samples (8 or 16 bit,
plain or IT 2.14-compressed). One sample, no instruments, a note at row 0 and note off at row 8.

  write_sample_loops.py OUTDIR
"""
import os
import struct
import sys


def square(level, frames, period=16):
    """A square wave of the level, loud at any pitch and told apart by its level."""
    return [level if (i // (period // 2)) % 2 == 0 else -level for i in range(frames)]


def regions(*parts):
    out = []
    for level, frames in parts:
        out += square(level, frames)
    return out


def pack_bits(values):
    """IT 2.14 compression of one block at 8 or 16 bits: the widest (9 or 17 bit) deltas only."""
    out, acc, n = bytearray(), 0, 0
    for v, width in values:
        acc |= (v & ((1 << width) - 1)) << n
        n += width
        while n >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 0xFF)
    return bytes(out)


def compress(frames, bits):
    # Starting width: 9 (8-bit) or 17 (16-bit), where a value is a delta of that many bits whose
    # top bit is clear (values with it set change the width).
    width = bits + 1
    block_frames = 0x8000 if bits == 8 else 0x4000
    out = bytearray()
    for at in range(0, len(frames), block_frames):
        prev, vals = 0, []
        for f in frames[at:at + block_frames]:
            d = (f - prev) & ((1 << bits) - 1)
            prev = f
            vals.append((d, width))  # top bit 0: a plain delta
        stream = pack_bits(vals)
        out += struct.pack("<H", len(stream)) + stream
    return bytes(out)


def sample_bytes(frames, bits):
    if bits == 16:
        return b"".join(struct.pack("<h", max(-32768, min(32767, f * 256))) for f in frames)
    return bytes(f & 0xFF for f in frames)


def write(path, channels, flags, loop=(0, 0), sustain=(0, 0), bits=8, packed=False, note_off=8, rows=32):
    frames = len(channels[0])
    if bits == 16:
        channels = [[f * 256 for f in c] for c in channels]
    if packed:
        data = b"".join(compress(c, bits) for c in channels)
    else:
        data = b"".join(sample_bytes([f // 256 for f in c] if bits == 16 else c, bits) for c in channels)
    pat = bytearray()
    for r in range(rows):
        if r == 0:
            pat += bytes([0x81, 3, 60, 1])
        elif r == note_off:
            pat += bytes([0x81, 1, 255])
        pat.append(0)
    orders = bytes([0, 255])
    sample_at = 192 + len(orders) + 8
    pattern_at = sample_at + 80
    data_at = pattern_at + 8 + len(pat)
    h = bytearray(192)
    h[0:4] = b"IMPM"
    h[4:30] = os.path.basename(path).encode()[:26].ljust(26, b"\0")
    struct.pack_into("<HHHHHHHH", h, 32, len(orders), 0, 1, 1, 0x0214, 0x0214, 9, 0)
    h[48], h[49], h[50], h[51], h[52] = 128, 48, 6, 125, 128
    for c in range(64):
        h[64 + c] = 32
        h[128 + c] = 64
    s = bytearray(80)
    s[0:4] = b"IMPS"
    s[17], s[18], s[19] = 64, 1 | flags | (2 if bits == 16 else 0) | (8 if packed else 0) | (4 if len(channels) == 2 else 0), 64
    s[46] = 1
    struct.pack_into("<IIIIIII", s, 48, frames, loop[0], loop[1], 8363, sustain[0], sustain[1], data_at)
    body = h + orders + struct.pack("<II", sample_at, pattern_at) + s
    body += struct.pack("<HH4x", len(pat), rows) + pat + data
    with open(path, "wb") as f:
        f.write(body)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    # Levels tell the parts apart: before the sustain loop 100, in it 80, between 40, the normal loop 60.
    body = regions((100, 1024), (80, 2048), (40, 4096), (60, 4096), (20, 8192))
    write(f"{out}/sustain_then_loop.it", [body], 0x10 | 0x20, loop=(7168, 11264), sustain=(1024, 3072))
    write(f"{out}/sustain_no_loop.it", [body], 0x20, sustain=(1024, 3072))
    ramp = [(i % 2048) // 16 - 64 for i in range(4096)]  # a ramp: its direction shows
    write(f"{out}/sustain_pingpong.it", [regions((100, 1024)) + ramp + regions((40, 4096), (60, 4096))], 0x10 | 0x20 | 0x80,
          loop=(9216, 13312), sustain=(1024, 5120))
    tone, quiet = square(100, 16384), [0] * 16384
    for bits in (8, 16):
        for packed in (False, True):
            tag = f"{bits}{'c' if packed else ''}"
            write(f"{out}/stereo_left_{tag}.it", [tone, quiet], 0x10, loop=(0, 16384), bits=bits, packed=packed)
            write(f"{out}/stereo_right_{tag}.it", [quiet, tone], 0x10, loop=(0, 16384), bits=bits, packed=packed)


if __name__ == "__main__":
    main()
