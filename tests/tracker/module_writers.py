"""Writers of small XM, MOD, S3M, MTM and 669 files, just enough to test one playback behaviour
each: patterns given as {(row, channel): cell}, samples as lists of signed 8-bit values."""

import struct
from dataclasses import dataclass


@dataclass
class Sample:
    data: list  # signed 8-bit values
    loop_start: int = 0
    loop_length: int = 0  # 0: no loop
    volume: int = 64
    ping_pong: bool = False


def square(length=64, amplitude=100):
    """One cycle of a square wave, for a looped note that sounds at a steady level."""
    return Sample([amplitude if i < length // 2 else -amplitude for i in range(length)], 0, length)


def pluck(length=4000, period=32):
    """A square wave dying away, not looped: how fast it fades and when it ends tell its pitch."""
    return Sample([round(120 * (1 - i / length) * (1 if i % period < period // 2 else -1)) for i in range(length)])


def swell(length=6000, period=32, ping_pong=False):
    """A square wave growing louder over a loop of its whole length: looping forwards restarts the
    swell, ping-pong plays it back down."""
    data = [round(120 * (i / length) * (1 if i % period < period // 2 else -1)) for i in range(length)]
    return Sample(data, 0, length, ping_pong=ping_pong)


def _text(text, width):
    return text.encode("ascii")[:width].ljust(width, b"\0")


def _unsigned(data):
    return bytes((v + 128) & 0xFF for v in data)


def _signed(data):
    return bytes(v & 0xFF for v in data)


# --- MOD (ProTracker 31 samples, or a 15-sample Soundtracker file) --------------------------------

def mod_cell(period=0, sample=0, effect=0, param=0):
    return bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, ((sample & 0x0F) << 4) | effect, param])


def mod(patterns, orders, samples, tag=b"M.K.", channels=4, sample_slots=31, byte_471=None):
    """patterns: [{(row, channel): mod_cell(...)}]; tag None writes a 15-sample file. byte_471
    follows the song length: ProTracker's restart (127), or Soundtracker's 0x78 (no tempo)."""
    if byte_471 is None:
        byte_471 = 127 if tag is not None else 0x78
    out = bytearray(_text("crafted", 20))
    for i in range(sample_slots):
        s = samples[i] if i < len(samples) else Sample([])
        words = len(s.data) // 2
        # Soundtracker gives the loop start in bytes, ProTracker in words.
        loop_start = s.loop_start if tag is None else s.loop_start // 2
        loop_start, loop_words = (loop_start, s.loop_length // 2) if s.loop_length else (0, 1)
        out += _text(f"s{i + 1}", 22) + struct.pack(">HBBHH", words, 0, s.volume, loop_start, loop_words)
    out += bytes([len(orders), byte_471]) + bytes(orders).ljust(128, b"\0")
    if tag is not None:
        out += tag
    for cells in patterns:
        for row in range(64):
            for channel in range(channels):
                out += cells.get((row, channel), bytes(4))
    for s in samples:
        out += _signed(s.data[: len(s.data) // 2 * 2])
    return bytes(out)


# --- XM --------------------------------------------------------------------------------------------

def xm_cell(note=0, instrument=0, volume=0, effect=0, param=0):
    return bytes([note, instrument, volume, effect, param])


def xm(patterns, orders, samples, channels=4, speed=6, tempo=125, volume_envelope=None):
    """patterns: [(rows, {(row, channel): xm_cell(...)})]; one instrument per sample.
    volume_envelope: [(tick, value)], sustained at its last point, or None."""
    out = bytearray(b"Extended Module: " + _text("crafted", 20) + b"\x1a" + _text("crafted", 20))
    out += struct.pack("<HIHHHHHHHH", 0x0104, 276, len(orders), 0, channels, len(patterns), len(samples),
                       1, speed, tempo)
    out += bytes(orders).ljust(256, b"\0")
    for rows, cells in patterns:
        data = b"".join(cells.get((r, c), bytes(5)) for r in range(rows) for c in range(channels))
        out += struct.pack("<IBHH", 9, 0, rows, len(data)) + data
    for s in samples:
        header = bytearray(263)
        struct.pack_into("<I", header, 0, 263)
        header[4:26] = _text("instrument", 22)
        struct.pack_into("<HI", header, 27, 1, 40)
        if volume_envelope:
            for i, (tick, value) in enumerate(volume_envelope):
                struct.pack_into("<HH", header, 129 + 4 * i, tick, value)
            header[225] = len(volume_envelope)
            header[227] = len(volume_envelope) - 1
            header[233] = 1 | 2  # on, sustained
        struct.pack_into("<H", header, 239, 0x400)  # fade-out
        loop_type = (2 if s.ping_pong else 1) if s.loop_length else 0
        sample_header = struct.pack("<IIIBbBBbB", len(s.data), s.loop_start, s.loop_length, s.volume, 0,
                                    loop_type, 128, 0, 0) + _text("sample", 22)
        deltas, last = bytearray(), 0
        for v in s.data:
            deltas.append((v - last) & 0xFF)
            last = v
        out += header + sample_header + deltas
    return bytes(out)


# --- S3M -------------------------------------------------------------------------------------------

def s3m_cell(note=None, instrument=0, volume=None, command=None, info=0):
    """note: 0xOS (octave, semitone), 254 a note cut; command: a letter."""
    return (note, instrument, volume, command, info)


def _s3m_pattern(cells):
    out = bytearray()
    for row in range(64):
        for channel in sorted(c for r, c in cells if r == row):
            note, instrument, volume, command, info = cells[(row, channel)]
            flags = channel | (0x20 if note is not None else 0) | (0x40 if volume is not None else 0)
            flags |= 0x80 if command else 0
            out.append(flags)
            if note is not None:
                out += bytes([note, instrument])
            if volume is not None:
                out.append(volume)
            if command:
                out += bytes([ord(command) - ord("A") + 1, info])
        out.append(0)
    return struct.pack("<H", len(out) + 2) + out


def s3m(patterns, orders, samples, channels=4, speed=6, tempo=125, flags=0, pans=None, tracker=0x1320):
    """patterns: [{(row, channel): s3m_cell(...)}]; pans: a pan (0..15) per channel, written in the
    header's pan table, or None for none."""
    def align(b):
        b += bytes(-len(b) % 16)

    head = bytearray(_text("crafted", 28) + b"\x1a\x10\0\0")
    head += struct.pack("<HHHHHH", len(orders), len(samples), len(patterns), flags, tracker, 2) + b"SCRM"
    head += bytes([64, speed, tempo, 0xB0, 0, 0xFC if pans else 0]) + bytes(10)
    # Channels alternate left (0..7) and right (8..15); 255 is unused.
    head += bytes((i % 2) * 8 + i // 2 if i < channels else 255 for i in range(32))
    head += bytes(orders)
    pointers = len(head)
    head += bytes(2 * (len(samples) + len(patterns)))
    if pans:
        head += bytes(0x20 | p for p in pans).ljust(32, b"\0")
    align(head)
    headers = []
    for i in range(len(samples)):
        struct.pack_into("<H", head, pointers + 2 * i, len(head) // 16)
        headers.append(len(head))
        head += bytes(80)
    for p, cells in enumerate(patterns):
        struct.pack_into("<H", head, pointers + 2 * (len(samples) + p), len(head) // 16)
        head += _s3m_pattern(cells)
        align(head)
    for s, at in zip(samples, headers):
        data_at = len(head) // 16
        loop_end = s.loop_start + s.loop_length if s.loop_length else 0
        head[at:at + 80] = (bytes([1]) + _text("file", 12) + bytes([data_at >> 16]) +
                            struct.pack("<HIIIBBBBI", data_at & 0xFFFF, len(s.data), s.loop_start, loop_end,
                                        s.volume, 0, 0, 1 if s.loop_length else 0, 8363) +
                            bytes(12) + _text("sample", 28) + b"SCRS")
        head += _unsigned(s.data)
        align(head)
    return bytes(head)


# --- MTM -------------------------------------------------------------------------------------------

def mtm_cell(note=0, instrument=0, effect=0, param=0):
    return bytes([(note << 2) | (instrument >> 4), ((instrument & 15) << 4) | effect, param])


def mtm(patterns, orders, samples, channels=4):
    """patterns: [{(row, channel): mtm_cell(...)}]; each channel of each pattern is a track."""
    tracks, sequences = [], []
    for cells in patterns:
        sequence = []
        for channel in range(channels):
            tracks.append(b"".join(cells.get((r, channel), bytes(3)) for r in range(64)))
            sequence.append(len(tracks))
        sequences.append(sequence)
    out = bytearray(b"MTM\x10" + _text("crafted", 20))
    out += struct.pack("<HBBHBBBB", len(tracks), len(patterns) - 1, len(orders) - 1, 0, len(samples), 0, 64,
                       channels)
    out += bytes(([3, 12] * 16)[:32])
    for s in samples:
        loop_end = s.loop_start + s.loop_length if s.loop_length else 0
        out += _text("sample", 22) + struct.pack("<IIIbBB", len(s.data), s.loop_start, loop_end, 0, s.volume, 0)
    out += bytes(orders).ljust(128, b"\0")
    for t in tracks:
        out += t
    for sequence in sequences:
        out += struct.pack("<32H", *sequence, *([0] * (32 - len(sequence))))
    for s in samples:
        out += _unsigned(s.data)
    return bytes(out)


# --- 669 -------------------------------------------------------------------------------------------

def cell_669(note, instrument=0, volume=15, command=0xFF):
    return bytes([(note << 2) | (instrument >> 4), ((instrument & 15) << 4) | volume, command])


def s669(patterns, orders, samples, speeds, breaks):
    """patterns: [{(row, channel): cell_669(...)}] of 8 channels."""
    out = bytearray(b"if" + _text("crafted", 108) + bytes([len(samples), len(patterns), 0]))
    out += bytes(orders).ljust(128, b"\xff") + bytes(speeds).ljust(128, b"\x04") + bytes(breaks).ljust(128, b"\x3f")
    for s in samples:
        loop_end = s.loop_start + s.loop_length if s.loop_length else 0xFFFFF
        out += _text("sample", 13) + struct.pack("<III", len(s.data), s.loop_start, loop_end)
    for cells in patterns:
        for row in range(64):
            for channel in range(8):
                out += cells.get((row, channel), b"\xff\x00\xff")
    for s in samples:
        out += _unsigned(s.data)
    return bytes(out)


def notes_every(rows, step, cell):
    """The same cell on channel 0 every `step` rows: a beat whose timing shows on the envelope."""
    return {(r, 0): cell for r in range(0, rows, step)}

