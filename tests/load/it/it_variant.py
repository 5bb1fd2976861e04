#!/usr/bin/env python3
"""Writes a copy of an IT file changed for finding where two players part: only some channels'
cells kept (the others emptied), the instruments' random volume and pan variations off (so two
renders can be compared sample by sample), and the order list cut to a few entries.

  it_variant.py IN.it OUT.it [--channels 1,4,5] [--no-random] [--orders 3,4] [--plain-note-map]

--plain-note-map writes the notes the instruments' note-sample tables would play into the patterns
and makes the tables plain (each note itself), for telling that table's part from the rest.
"""
import argparse
import struct


def read_cells(data, offset):
    """The cells of one packed pattern as {(row, channel): [note, instrument, volume, command, info]}."""
    length, rows = struct.unpack_from("<HH", data, offset)
    pos, end = offset + 8, offset + 8 + length
    masks, last = {}, {}
    cells, row = {}, 0
    while row < rows and pos < end:
        var = data[pos]
        pos += 1
        if var == 0:
            row += 1
            continue
        ch = (var - 1) & 63
        if var & 0x80:
            masks[ch] = data[pos]
            pos += 1
        mask = masks.get(ch, 0)
        prev = last.setdefault(ch, [None, None, None, None, None])
        cell = [None] * 5
        if mask & 1:
            prev[0] = data[pos]
            pos += 1
        if mask & 2:
            prev[1] = data[pos]
            pos += 1
        if mask & 4:
            prev[2] = data[pos]
            pos += 1
        if mask & 8:
            prev[3], prev[4] = data[pos], data[pos + 1]
            pos += 2
        if mask & 0x11:
            cell[0] = prev[0]
        if mask & 0x22:
            cell[1] = prev[1]
        if mask & 0x44:
            cell[2] = prev[2]
        if mask & 0x88:
            cell[3], cell[4] = prev[3], prev[4]
        cells[(row, ch)] = cell
    return rows, cells


def packed(rows, cells):
    out = bytearray()
    for r in range(rows):
        for (row, ch), cell in sorted(cells.items()):
            if row != r:
                continue
            mask = sum(bit for bit, v in zip((1, 2, 4, 8), cell[:4]) if v is not None)
            if not mask:
                continue
            out += bytes([0x80 | (ch + 1), mask])
            out += bytes(v for v in cell[:3] if v is not None)
            if cell[3] is not None:
                out += bytes([cell[3], cell[4]])
        out.append(0)
    return struct.pack("<HH4x", len(out), rows) + out


def mapped(cells, note_maps):
    """Puts in each cell's note the one its channel's instrument maps it to (a note without an
    instrument uses the channel's last one)."""
    instrument = {}
    for (row, ch), cell in sorted(cells.items()):
        if cell[1]:
            instrument[ch] = cell[1]
        table = note_maps.get(instrument.get(ch))
        if cell[0] is not None and cell[0] < 120 and table:
            cell[0] = table[cell[0]]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("out")
    ap.add_argument("--channels", help="1-based channels to keep, e.g. 1,4,5")
    ap.add_argument("--no-random", action="store_true")
    ap.add_argument("--orders", help="order list entries to keep, e.g. 3,4")
    ap.add_argument("--plain-note-map", action="store_true")
    a = ap.parse_args()
    data = bytearray(open(a.src, "rb").read())
    ordn, insn, smpn, patn = struct.unpack_from("<HHHH", data, 0x20)
    cmwt = struct.unpack_from("<H", data, 0x2A)[0]
    orders_at = 0xC0
    ins_at = orders_at + ordn
    pat_at = ins_at + 4 * insn + 4 * smpn
    if a.orders:
        keep = [data[orders_at + int(i)] for i in a.orders.split(",")]
        keep += [255] * (ordn - len(keep))
        data[orders_at:orders_at + ordn] = bytes(keep)
    if a.no_random and cmwt >= 0x200:
        for i in range(insn):
            o = struct.unpack_from("<I", data, ins_at + 4 * i)[0]
            data[o + 0x1A] = data[o + 0x1B] = 0
    note_maps = {}
    if a.plain_note_map and cmwt >= 0x200:
        for i in range(insn):
            o = struct.unpack_from("<I", data, ins_at + 4 * i)[0]
            note_maps[i + 1] = [data[o + 0x40 + 2 * n] for n in range(120)]
            for n in range(120):
                data[o + 0x40 + 2 * n] = n
    if a.channels or note_maps:
        wanted = {int(c) - 1 for c in a.channels.split(",")} if a.channels else set(range(64))
        for p in range(patn):
            o = struct.unpack_from("<I", data, pat_at + 4 * p)[0]
            if not o:
                continue
            rows, cells = read_cells(data, o)
            if note_maps:
                mapped(cells, note_maps)
            kept = {k: v for k, v in cells.items() if k[1] in wanted}
            # A pan command on the song's (otherwise empty) last channel keeps the player's count of channels
            # in use, and with it the mixing level the whole song gets.
            last = max((ch for _, ch in cells), default=0)
            kept.setdefault((0, last), [None, None, None, 24, 128])
            struct.pack_into("<I", data, pat_at + 4 * p, len(data))
            data += packed(rows, kept)
    open(a.out, "wb").write(bytes(data))


if __name__ == "__main__":
    main()
