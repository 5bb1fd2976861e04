#!/usr/bin/env python3
"""Writes small IT songs that exercise the resonant filter, the filter and pitch envelopes and the
MIDI macros, to compare how zrvplay and openmpt123 render them."""
import random
import struct
import sys


def envelope(flags=0, nodes=(), loop=(0, 0), sustain=(0, 0)):
    b = bytearray(82)
    b[0], b[1], b[2], b[3], b[4], b[5] = flags, len(nodes), loop[0], loop[1], sustain[0], sustain[1]
    for i, (tick, value) in enumerate(nodes):
        b[6 + 3 * i] = value & 0xFF
        struct.pack_into('<H', b, 7 + 3 * i, tick)
    return b


def instrument(cutoff=None, resonance=None, third=None, volume=None):
    b = bytearray(554)
    b[0:4] = b'IMPI'
    b[20] = 0  # no fade-out
    b[23], b[24], b[25] = 60, 128, 0x80 | 32
    b[58] = 0x80 | cutoff if cutoff is not None else 0
    b[59] = 0x80 | resonance if resonance is not None else 0
    for n in range(120):
        b[64 + 2 * n], b[65 + 2 * n] = n, 1
    b[304:386] = volume or envelope()
    b[386:468] = envelope()
    b[468:550] = third or envelope()
    return b


def sample_header(frames, at):
    b = bytearray(80)
    b[0:4] = b'IMPS'
    b[17], b[18], b[19], b[46], b[47] = 64, 1 | 0x10, 64, 1, 0
    struct.pack_into('<IIIIIII', b, 48, frames, 0, frames, 8363, 0, 0, at)
    return b


def pattern(cells, rows=64):
    data = bytearray()
    by_row = {}
    for c in cells:
        by_row.setdefault(c[0], []).append(c)
    for r in range(rows):
        for (_, ch, note, ins, vol, cmd, info) in by_row.get(r, []):
            mask = (note is not None) | (ins is not None) << 1 | (vol is not None) << 2 | (cmd is not None) << 3
            data += bytes([(ch + 1) | 0x80, mask])
            if note is not None: data.append(note)
            if ins is not None: data.append(ins)
            if vol is not None: data.append(vol)
            if cmd is not None: data += bytes([ord(cmd) - 64, info])
        data.append(0)
    return struct.pack('<HH4x', len(data), rows) + data


def song(cells, ins, macros=None, rows=64, sample=None):
    random.seed(7)
    data = sample or bytes(random.randrange(256) for _ in range(8192))
    orders = bytes([0, 255])
    header = bytearray(192)
    header[0:4] = b'IMPM'
    header[4:12] = b'filtered'
    struct.pack_into('<HHHHHHHH', header, 32, len(orders), 1, 1, 1, 0x0214, 0x0214, 1 | 4 | 8,
                     8 if macros else 0)
    header[48], header[49], header[50], header[51], header[52] = 128, 48, 6, 125, 128
    header[64:128] = bytes([32] * 64)
    header[128:192] = bytes([64] * 64)
    out = header + orders
    pointers_at = len(out)
    out += bytes(12)
    if macros:
        config = bytearray(4896)
        for i, text in macros.items():
            config[i * 32:i * 32 + len(text)] = text.encode()
        out += config
    struct.pack_into('<I', out, pointers_at, len(out))
    out += ins
    struct.pack_into('<I', out, pointers_at + 4, len(out))
    sample_at = len(out)
    out += bytes(80)
    struct.pack_into('<I', out, pointers_at + 8, len(out))
    out += pattern(cells, rows)
    out[sample_at:sample_at + 80] = sample_header(len(data), len(out))
    out += data
    return bytes(out)


def cell(row, note=None, ins=None, cmd=None, info=0, ch=0, vol=None):
    return (row, ch, note, ins, vol, cmd, info if cmd else 0)


SONGS = {
    # Instrument cutoff 40, then Z00 cutoff steps up by the default SF0 macro, Z8F resonance 120.
    'filter_macros': (lambda: song(
        [cell(0, 60, 1), cell(16, cmd='Z', info=0x10), cell(24, cmd='Z', info=0x60),
         cell(32, cmd='Z', info=0x8F), cell(40, cmd='Z', info=0x30), cell(48, cmd='Z', info=0x7F),
         cell(52, cmd='Z', info=0x80), cell(56, cmd='Z', info=0x50)],
        instrument(cutoff=40))),
    # Its own macros: SF1 sets the resonance by Z00..Z7F, Z90 a cutoff of 0x20.
    'own_macros': (lambda: song(
        [cell(0, 60, 1), cell(8, cmd='S', info=0xF1), cell(9, cmd='Z', info=0x70),
         cell(24, cmd='Z', info=0x90), cell(40, cmd='S', info=0xF0), cell(41, cmd='Z', info=0x60)],
        instrument(cutoff=90),
        macros={9 + 0: 'F0F000z', 9 + 1: 'F0F001z', 9 + 16 + 0x10: 'F0F00020'})),
    # A filter envelope sweeping down and up, looped.
    'filter_envelope': (lambda: song(
        [cell(0, 60, 1), cell(40, cmd='S', info=0x7B), cell(48, cmd='S', info=0x7C)],
        instrument(cutoff=127, resonance=20,
                   third=envelope(1 | 2 | 0x80, [(0, 32), (40, -32), (80, 32)], loop=(0, 2))))),
    # A pitch envelope up an octave and down two semitones over a sine-ish square sample.
    'pitch_envelope': (lambda: song(
        [cell(0, 60, 1), cell(32, 60, 1), cell(48, cmd='S', info=0x7B)],
        instrument(third=envelope(1, [(0, 0), (30, 24), (60, -4)])),
        sample=bytes((40 if (i // 16) % 2 else 216) for i in range(64)))),
}

if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    for name, make in SONGS.items():
        with open(f'{out}/{name}.it', 'wb') as f:
            f.write(make())
