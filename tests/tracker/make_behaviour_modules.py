#!/usr/bin/env python3
"""Writes one small module per tracker behaviour into a folder: each shows, in its rows, its timing or
its sound, one rule by which trackers play a format. Run compare_with_openmpt.py over the folder to
see which of them we play as openmpt123 does."""

import os
import sys

from module_writers import (Sample, cell_669, mod, mod_cell, mtm, mtm_cell, notes_every, pluck, s3m,
                            s3m_cell, s669, square, swell, xm, xm_cell)

MOD_C2 = 428     # MOD period of C-2
C4 = 49          # XM note
S3M_C4 = 0x40    # S3M note: octave 4, C
KEY_OFF = 97     # XM note


def _mod_beat(step=4):
    return notes_every(64, step, mod_cell(MOD_C2, 1))


def _xm_beat(step=4):
    return notes_every(16, step, xm_cell(C4, 1))


def _s3m_beat(step=4):
    return notes_every(64, step, s3m_cell(S3M_C4, 1))


def _at(row, channel, cell):
    return {(row, channel): cell}


def _merge(*parts):
    out = {}
    for part in parts:
        out.update(part)
    return out


def behaviours():
    """name -> file bytes."""
    beat = pluck(3000)  # dies away before the next beat, so the envelope shows when rows start
    held = square()     # a steady note, for changes of volume
    out = {}

    # Timing: the first row is read on tick 0.
    out["first_row_tick0.mod"] = mod([_mod_beat()], [0], [beat])

    # Pattern delay holds its row y + 1 times (ProTracker EEy, FT2 EEy, ST3 SEy).
    out["pattern_delay.mod"] = mod([_merge(_mod_beat(), _at(4, 1, mod_cell(0, 0, 0xE, 0xE2)))], [0], [beat])
    out["pattern_delay.xm"] = xm([(16, _merge(_xm_beat(), _at(4, 1, xm_cell(effect=0xE, param=0xE2))))],
                                 [0], [beat])
    out["pattern_delay.s3m"] = s3m([_merge(_s3m_beat(), _at(4, 1, s3m_cell(command="S", info=0xE2)))],
                                   [0], [beat])

    # A break on a row with a pattern delay (ProTracker lands one row past the target).
    out["break_with_delay.mod"] = mod(
        [_merge(_mod_beat(), _at(8, 1, mod_cell(0, 0, 0xE, 0xE1)), _at(8, 2, mod_cell(0, 0, 0xD, 0x04))),
         _mod_beat()], [0, 1], [beat])
    out["break_with_delay.xm"] = xm(
        [(16, _merge(_xm_beat(), _at(8, 1, xm_cell(effect=0xE, param=0xE1)),
                     _at(8, 2, xm_cell(effect=0xD, param=0x04)))), (16, _xm_beat())], [0, 1], [beat])

    # Pattern loops, one state per channel (FT2, ProTracker): two loops on two channels overlap.
    loops = {(1, 1): (0xE, 0x60), (3, 1): (0xE, 0x61), (0, 2): (0xE, 0x60), (5, 2): (0xE, 0x62)}
    out["channel_loops.mod"] = mod([_merge(_mod_beat(2), {k: mod_cell(0, 0, *v) for k, v in loops.items()})],
                                   [0], [beat])
    out["channel_loops.xm"] = xm([(16, _merge(_xm_beat(2),
                                              {k: xm_cell(effect=e, param=p) for k, (e, p) in loops.items()}))],
                                 [0], [beat])
    # ST3: one loop state for the song, its start reset at a pattern change.
    out["song_loop.s3m"] = s3m([_merge(_s3m_beat(2), _at(2, 1, s3m_cell(command="S", info=0xB0)),
                                       _at(4, 1, s3m_cell(command="S", info=0xB1)),
                                       _at(6, 2, s3m_cell(command="S", info=0xB1)))], [0], [beat])

    # FT2 carries the loop start into the next pattern after the loop ends.
    out["loop_carry.xm"] = xm([(16, _merge(_xm_beat(), _at(4, 1, xm_cell(effect=0xE, param=0x60)),
                                           _at(6, 1, xm_cell(effect=0xE, param=0x61)))), (16, _xm_beat())],
                              [0, 1], [beat])

    # Fxx >= 0x20: speed, by the vertical blank, in FLT4 files and in long M.K. files of slow tempos.
    slow = _merge(_mod_beat(8), _at(0, 1, mod_cell(0, 0, 0xF, 0x1F)), _at(1, 1, mod_cell(0, 0, 0xF, 0x20)))
    out["vblank_speed.flt4.mod"] = mod([_merge(_mod_beat(), _at(0, 1, mod_cell(0, 0, 0xF, 0x40)))], [0], [beat],
                                       tag=b"FLT4")
    out["vblank_speed_long.mod"] = mod([slow], [0, 0, 0, 0], [beat])

    # MTM: a speed command sets the tempo back to 125, a tempo command the speed back to 6.
    mtm_beat = notes_every(64, 4, mtm_cell(37, 1))
    out["speed_and_tempo.mtm"] = mtm([_merge(mtm_beat, _at(0, 1, mtm_cell(effect=0xF, param=0x50)),
                                             _at(16, 1, mtm_cell(effect=0xF, param=0x03)),
                                             _at(32, 1, mtm_cell(effect=0xF, param=0x60)))], [0], [beat])

    # 669: tempo 78.
    out["tempo.669"] = s669([notes_every(64, 4, cell_669(36, 0))], [0], [beat], speeds=[4], breaks=[63])

    # Soundtracker (15 samples): loop starts in bytes, and a looped sample plays its loop alone (the
    # pluck before the swelling loop is never heard); Dxy a volume slide, not a break; the byte
    # after the song length a CIA tempo.
    looped = Sample(pluck(2000).data + swell(2000).data, 2000, 2000)
    long_note = {(0, 0): mod_cell(MOD_C2, 1)}
    out["loop_start_bytes.15.mod"] = mod([long_note], [0], [looped], tag=None, sample_slots=15)
    out["volume_slide_d.15.mod"] = mod([_merge(_mod_beat(16), _at(2, 1, mod_cell(MOD_C2, 1, 0xD, 0x04)))],
                                       [0, 0], [beat], tag=None, sample_slots=15)
    out["cia_tempo.15.mod"] = mod([_mod_beat()], [0], [beat], tag=None, sample_slots=15, byte_471=0x60)

    # Ping-pong loops play back and forth.
    out["ping_pong.xm"] = xm([(16, {(0, 0): xm_cell(C4 - 12, 1)})], [0], [swell(ping_pong=True)])

    # FT2 keeps separate memories for 1xx and 2xx: 200 after 104 slides nothing. (A shared memory
    # slides the note down, and a note played slower lasts longer.)
    slides = {(r, 0): xm_cell(effect=2, param=0) for r in range(1, 8)}
    out["porta_memories.xm"] = xm([(16, _merge(slides, _at(0, 0, xm_cell(C4, 1, effect=1, param=0x04))))],
                                  [0], [pluck(8000)])

    # ProTracker has no memory for A: A00 does nothing.
    out["a00.mod"] = mod([{(0, 0): mod_cell(MOD_C2, 1, 0xA, 0x04), (1, 0): mod_cell(0, 0, 0xA, 0x00),
                           (2, 0): mod_cell(0, 0, 0xA, 0x00)}], [0], [held])

    # ST3 recalls S00 (here a note cut).
    out["s00_recall.s3m"] = s3m([{(0, 0): s3m_cell(S3M_C4, 1, command="S", info=0xC2),
                                  (2, 0): s3m_cell(S3M_C4, 1, command="S", info=0x00)}], [0], [held])

    # S3M channel pans from the header's table.
    # Channel 2 sits on the left by its channel setting and on the right by the table.
    out["pan_table.s3m"] = s3m([_merge(_s3m_beat(), {(r, 2): s3m_cell(S3M_C4 + 7, 1) for r in range(2, 64, 4)})],
                               [0], [beat], pans=[2, 2, 13, 13])

    # ST3 fast slides (header flag 0x40) slide on tick 0 too.
    # At speed 2 a note every 16 rows slides to silence twice as fast with fast slides.
    slides = {(r, 0): s3m_cell(S3M_C4, 1, command="D", info=0x04) if r % 16 == 0 else s3m_cell(command="D", info=0)
              for r in range(64)}
    out["fast_slides.s3m"] = s3m([slides], [0], [held], flags=0x40, speed=2)

    # FT2 key-off without a volume envelope: silent at once, heard again after a Cxx; with an
    # envelope, it fades out.
    out["key_off.xm"] = xm([(16, {(0, 0): xm_cell(C4, 1), (4, 0): xm_cell(KEY_OFF),
                                  (8, 0): xm_cell(effect=0xC, param=0x40)})], [0], [held])
    out["key_off_envelope.xm"] = xm([(16, {(0, 0): xm_cell(C4, 1), (4, 0): xm_cell(KEY_OFF)})], [0], [held],
                                    volume_envelope=[(0, 64), (10, 48)])

    # S3M effects on a channel that has no notes: a pattern delay on the last channel.
    out["effects_without_notes.s3m"] = s3m([_merge(_s3m_beat(), _at(8, 3, s3m_cell(command="S", info=0xE3)))],
                                           [0], [beat])
    return out


def write_all(folder):
    """Writes every module into `folder`; returns their paths."""
    paths = []
    for name, data in sorted(behaviours().items()):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_behaviour_modules.py FOLDER")
    os.makedirs(sys.argv[1], exist_ok=True)
    for p in write_all(sys.argv[1]):
        print(p)
