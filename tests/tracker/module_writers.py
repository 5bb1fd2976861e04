"""Writers of small XM, MOD, S3M, MTM, 669 and IT files, just enough to test one playback behaviour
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



# --- IT --------------------------------------------------------------------------------------------

@dataclass
class ItSample:
    """data: signed 8-bit values, or 16-bit ones when bits is 16; right: the right channel of a
    stereo sample. Loops are (start, end) in frames, None for none."""
    data: list
    bits: int = 8
    right: list = None
    loop: tuple = None
    sustain: tuple = None
    ping_pong: bool = False
    sustain_ping_pong: bool = False
    volume: int = 64
    global_volume: int = 64
    pan: int = None  # 0..64, or None: the channel's
    c5_speed: int = 8363
    vibrato: tuple = (0, 0, 0, 0)  # speed, depth, rate, waveform


def it_square(length=64, amplitude=100, **options):
    """A looped square of one cycle, sounding at a steady level."""
    return ItSample(square(length, amplitude).data, loop=(0, length), **options)


@dataclass
class ItEnvelope:
    """nodes: [(tick, value)], values 0..64 (volume) or -32..32 (pan, pitch, filter)."""
    nodes: list
    loop: tuple = None     # (first node, last node)
    sustain: tuple = None
    carry: bool = False
    filter: bool = False   # the third envelope drives the filter, not the pitch


@dataclass
class ItInstrument:
    """sample: played by every note, unless keyboard {note: (note played, sample)} says otherwise.
    new_note_action: 0 cut, 1 continue, 2 off, 3 fade; duplicate_check 0 off, 1 note, 2 sample,
    3 instrument, with duplicate_action 0 cut, 1 off, 2 fade. cutoff, resonance and default_pan
    None: not set by the instrument."""
    sample: int = 1
    keyboard: dict = None
    new_note_action: int = 0
    duplicate_check: int = 0
    duplicate_action: int = 0
    fadeout: int = 0  # 0..256
    global_volume: int = 128
    default_pan: int = None
    pitch_pan_separation: int = 0
    pitch_pan_centre: int = 60
    random_volume: int = 0
    random_pan: int = 0
    cutoff: int = None
    resonance: int = None
    volume_envelope: ItEnvelope = None
    pan_envelope: ItEnvelope = None
    pitch_envelope: ItEnvelope = None


IT_NOTE_OFF, IT_NOTE_CUT = 255, 254
IT_MACROS = 153  # the texts of the MIDI macro block: 9 globals, 16 parametered, 128 fixed


def it_cell(note=None, instrument=0, volume=None, command=None, info=0):
    """note: 0..119 (60 middle C), IT_NOTE_OFF or IT_NOTE_CUT; volume: the volume column's byte;
    command: a letter."""
    return (note, instrument, volume, command, info)


def _it_pattern(rows, cells):
    out = bytearray()
    for row in range(rows):
        for channel in sorted(c for r, c in cells if r == row):
            note, instrument, volume, command, info = cells[(row, channel)]
            mask = ((note is not None) | bool(instrument) << 1 | (volume is not None) << 2 |
                    bool(command) << 3)
            out += bytes([0x80 | (channel + 1), mask])
            if note is not None:
                out.append(note)
            if instrument:
                out.append(instrument)
            if volume is not None:
                out.append(volume)
            if command:
                out += bytes([ord(command) - ord("A") + 1, info])
        out.append(0)
    return struct.pack("<HH4x", len(out), rows) + out


def _it_envelope(e):
    out = bytearray(82)
    if e is None:
        return out
    out[0] = 1 | (2 if e.loop else 0) | (4 if e.sustain else 0) | (8 if e.carry else 0) | (0x80 if e.filter else 0)
    out[1:6] = bytes([len(e.nodes), *(e.loop or (0, 0)), *(e.sustain or (0, 0))])
    for i, (tick, value) in enumerate(e.nodes):
        struct.pack_into("<bH", out, 6 + 3 * i, value, tick)
    return out


def _it_instrument(ins):
    out = bytearray(554)
    out[0:4] = b"IMPI"
    out[17:20] = bytes([ins.new_note_action, ins.duplicate_check, ins.duplicate_action])
    struct.pack_into("<HbBBBBB", out, 20, ins.fadeout, ins.pitch_pan_separation, ins.pitch_pan_centre,
                     ins.global_volume, 0x80 | 32 if ins.default_pan is None else ins.default_pan,
                     ins.random_volume, ins.random_pan)
    out[32:58] = _text("instrument", 26)
    out[58] = 0 if ins.cutoff is None else 0x80 | ins.cutoff
    out[59] = 0 if ins.resonance is None else 0x80 | ins.resonance
    for n in range(120):
        out[64 + 2 * n:66 + 2 * n] = bytes((ins.keyboard or {}).get(n, (n, ins.sample)))
    for at, e in ((304, ins.volume_envelope), (386, ins.pan_envelope), (468, ins.pitch_envelope)):
        out[at:at + 82] = _it_envelope(e)
    return out


def _it_sample_data(s):
    channels = [s.data] + ([s.right] if s.right is not None else [])
    if s.bits == 16:
        return b"".join(struct.pack(f"<{len(c)}h", *c) for c in channels)
    return b"".join(_signed(c) for c in channels)


def _it_sample_header(s, data_at):
    flags = (1 | (2 if s.bits == 16 else 0) | (4 if s.right is not None else 0) | (0x10 if s.loop else 0) |
             (0x20 if s.sustain else 0) | (0x40 if s.ping_pong else 0) | (0x80 if s.sustain_ping_pong else 0))
    out = bytearray(b"IMPS" + _text("file", 12) + bytes([0, s.global_volume, flags, s.volume]))
    out += _text("sample", 26) + bytes([1, 0 if s.pan is None else 0x80 | s.pan])
    out += struct.pack("<7I4B", len(s.data), *(s.loop or (0, 0)), s.c5_speed, *(s.sustain or (0, 0)), data_at,
                       *s.vibrato)
    return out


def it(patterns, orders, samples, instruments=None, speed=6, tempo=125, flags=1 | 8, global_volume=128,
       mix_volume=48, separation=128, pans=None, volumes=None, macros=None, message=None):
    """patterns: [(rows, {(row, channel): it_cell(...)})]; instruments None: notes play samples
    (otherwise header flag 4 is set). flags: 1 stereo, 8 linear slides, 16 old effects, 32 shared
    G memory. pans: 0..64 (100 surround) per channel, default centre; volumes: 0..64 per channel.
    macros: {index: text} over the 153 texts of the macro block, written when given; message: the
    song message, shown."""
    pans = list(pans or []) + [32] * (64 - len(pans or []))
    volumes = list(volumes or []) + [64] * (64 - len(volumes or []))
    instruments = instruments or []
    out = bytearray(b"IMPM" + _text("crafted", 26) + bytes(2))
    out += struct.pack("<8H", len(orders) + 1, len(instruments), len(samples), len(patterns), 0x0214, 0x0214,
                       flags | (4 if instruments else 0), (1 if message else 0) | (8 if macros is not None else 0))
    out += bytes([global_volume, mix_volume, speed, tempo, separation, 0]) + bytes(10)
    out += bytes(pans) + bytes(volumes) + bytes(orders) + b"\xff"
    pointers = len(out)
    out += bytes(4 * (len(instruments) + len(samples) + len(patterns)))
    if macros is not None:
        block = bytearray(32 * IT_MACROS)
        for i, text in macros.items():
            block[32 * i:32 * (i + 1)] = _text(text, 32)
        out += block

    def point(index):
        struct.pack_into("<I", out, pointers + 4 * index, len(out))

    for i, ins in enumerate(instruments):
        point(i)
        out += _it_instrument(ins)
    headers = []
    for i in range(len(samples)):
        point(len(instruments) + i)
        headers.append(len(out))
        out += bytes(80)
    for i, (rows, cells) in enumerate(patterns):
        point(len(instruments) + len(samples) + i)
        out += _it_pattern(rows, cells)
    for s, at in zip(samples, headers):
        out[at:at + 80] = _it_sample_header(s, len(out))
        out += _it_sample_data(s)
    if message:
        text = message.replace("\n", "\r").encode("ascii") + b"\0"
        struct.pack_into("<HI", out, 54, len(text), len(out))
        out += text
    return bytes(out)
