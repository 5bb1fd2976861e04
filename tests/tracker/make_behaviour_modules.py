#!/usr/bin/env python3
"""Writes one small module per tracker behaviour into a folder: each shows, in its rows, its timing or
its sound, one rule by which trackers play a format. Run compare_with_openmpt.py over the folder to
see which of them we play as openmpt123 does."""

import os
import sys

from module_writers import (IT_NOTE_OFF, ItEnvelope, ItInstrument, ItSample, Sample, cell_669, it, it_cell,
                            it_square, mod, mod_cell, mtm, mtm_cell, notes_every, pluck, s3m, s3m_cell, s669,
                            square, swell, xm, xm_cell)

MOD_C2 = 428     # MOD period of C-2
C4 = 49          # XM note
S3M_C4 = 0x40    # S3M note: octave 4, C
KEY_OFF = 97     # XM note
IT_C5 = 60       # IT note: middle C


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
    out.update(it_behaviours())
    return out


def _it_song(cells, samples, instruments=None, rows=16, **options):
    """One pattern of `rows` rows."""
    return it([(rows, cells)], [0], samples, instruments, **options)


def _it_steps(*cells, channel=0):
    """Cells on one channel, one every two rows from row 0: (note, instrument, volume, command,
    info) tuples, None for an empty step."""
    return {(2 * i, channel): it_cell(*c) for i, c in enumerate(cells) if c is not None}


def _noise(frames=8192, seed=7):
    """Signed 8-bit noise, loud at every frequency: a filter shows in its level."""
    out, x = [], seed
    for _ in range(frames):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) % 256 - 128)
    return out


def _levels(*parts, period=16):
    """Squares of given (level, frames) one after another: where a note plays in its sample shows
    in its level."""
    out = []
    for level, frames in parts:
        out += [level if (i // (period // 2)) % 2 == 0 else -level for i in range(frames)]
    return out


def _it_volume_behaviours():
    quarter = it_square(amplitude=32)
    out = {}
    # Global volume: V sets it, W slides it (W00 recalls, WxF and WFx slide on tick 0), V above 0x80 is ignored.
    steps = [(IT_C5, 1), (None, 0, None, "V", 0x80), (None, 0, None, "V", 0x60), (None, 0, None, "W", 0x04),
             (None, 0, None, "W", 0x00), (None, 0, None, "W", 0x8F), (None, 0, None, "W", 0xF4),
             (None, 0, None, "V", 0x90)]
    out["global_volume.it"] = _it_song(_it_steps(*steps), [quarter], global_volume=64)
    # Channel volume: the same steps by M and N from a header volume of 32.
    steps = [(IT_C5, 1), (None, 0, None, "M", 0x40), (None, 0, None, "M", 0x30), (None, 0, None, "N", 0x04),
             (None, 0, None, "N", 0x00), (None, 0, None, "N", 0x8F), (None, 0, None, "N", 0xF2),
             (None, 0, None, "M", 0x50)]
    out["channel_volume.it"] = _it_song(_it_steps(*steps), [quarter], volumes=[32])
    # The instrument's global volume times the sample's, and the volume column over both.
    samples = [it_square(amplitude=32, global_volume=v) for v in (64, 64, 32, 16)]
    instruments = [ItInstrument(sample=i + 1, global_volume=v) for i, v in enumerate((128, 64, 128, 32))]
    out["global_volumes.it"] = _it_song(_it_steps((IT_C5, 1), (IT_C5, 2), (IT_C5, 3), (IT_C5, 4), (IT_C5, 2, 32)),
                                        samples, instruments)
    # Pans: the instrument's, the sample's over it, the channel's, and pitch-pan separation around
    # middle C; the header's separation halved.
    samples = [it_square(amplitude=32), it_square(amplitude=32, pan=64)]
    instruments = [ItInstrument(1, default_pan=0), ItInstrument(2, default_pan=0),
                   ItInstrument(1, pitch_pan_separation=8)]
    pans = _it_steps((IT_C5, 1), (IT_C5, 2), (IT_C5, 3), (IT_C5 + 12, 3))
    out["pans.it"] = _it_song(pans, samples, instruments)
    out["pan_separation.it"] = _it_song(pans, samples, instruments, separation=64)
    # From the left to surround by S91, to the centre by S90, to the left by X00 and surround again,
    # to the right by XFF; also a channel in surround from the header.
    steps = _it_steps((IT_C5, 1), (None, 0, None, "S", 0x91), (None, 0, None, "S", 0x90), (None, 0, None, "X", 0x00),
                      (None, 0, None, "S", 0x91), (None, 0, None, "X", 0xFF))
    out["surround.it"] = _it_song(steps, [quarter], pans=[0])
    steps = _it_steps((IT_C5, 1), None, (None, 0, None, "X", 0x00), None, (None, 0, None, "S", 0x91),
                      (None, 0, None, "X", 0xFF))
    out["surround_header.it"] = _it_song(steps, [quarter], pans=[100])
    # A mixing volume of 100 over beats on four channels panned apart (the correlation of the
    # renders does not see a level, only its changes).
    beats = {(r, c): it_cell(IT_C5 + 4 * c, 1) for c in range(4) for r in range(c, 16, 4)}
    out["mixing_volume.it"] = _it_song(beats, [ItSample(pluck(3000).data)], mix_volume=100, pans=[0, 64, 16, 48])
    return out


def _it_filter_behaviours():
    noise = ItSample(_noise(), loop=(0, 8192))
    cut = ItInstrument(cutoff=40)
    out = {}
    # Instrument cutoff 40, Z00..Z7F set the cutoff by the default macro SF0, Z80..Z8F the resonance.
    zs = [(16, 0x10), (24, 0x60), (32, 0x8F), (40, 0x30), (48, 0x7F), (52, 0x80), (56, 0x50)]
    cells = {(row, 0): it_cell(command="Z", info=z) for row, z in zs}
    cells[(0, 0)] = it_cell(IT_C5, 1)
    out["filter_macros.it"] = _it_song(cells, [noise], [cut], rows=64)
    # The song's own macros: SF1 makes Z00..Z7F set the resonance, Z90 sets a cutoff of 0x20.
    cells = {(0, 0): it_cell(IT_C5, 1), (8, 0): it_cell(command="S", info=0xF1),
             (9, 0): it_cell(command="Z", info=0x70),
             (24, 0): it_cell(command="Z", info=0x90), (40, 0): it_cell(command="S", info=0xF0),
             (41, 0): it_cell(command="Z", info=0x60)}
    macros = {9: "F0F000z", 10: "F0F001z", 9 + 16 + 0x10: "F0F00020"}
    out["own_macros.it"] = _it_song(cells, [noise], [ItInstrument(cutoff=90)], rows=64, macros=macros)
    # A filter envelope sweeping down and up, looped; S7B turns it off, S7C on again.
    sweep = ItEnvelope([(0, 32), (40, -32), (80, 32)], loop=(0, 2), filter=True)
    cells = {(0, 0): it_cell(IT_C5, 1), (40, 0): it_cell(command="S", info=0x7B),
             (48, 0): it_cell(command="S", info=0x7C)}
    out["filter_envelope.it"] = _it_song(cells, [noise], [ItInstrument(cutoff=127, resonance=20, pitch_envelope=sweep)],
                                         rows=64)
    # A pitch envelope up an octave and down two semitones: a dying note dies faster up high.
    rise = ItEnvelope([(0, 0), (30, 24), (60, -4)])
    cells = {(0, 0): it_cell(IT_C5, 1), (32, 0): it_cell(IT_C5, 1), (48, 0): it_cell(command="S", info=0x7B)}
    out["pitch_envelope.it"] = _it_song(cells, [ItSample(pluck(16000).data)], [ItInstrument(pitch_envelope=rise)],
                                        rows=64)
    return out


def _it_sample_behaviours():
    out = {}
    note_then_off = {(0, 0): it_cell(IT_C5, 1), (8, 0): it_cell(IT_NOTE_OFF)}
    # Levels tell the parts apart: before the sustain loop 100, in it 80, after it 40, the loop 60.
    body = _levels((100, 1024), (80, 2048), (40, 4096), (60, 4096), (20, 8192))
    out["sustain_then_loop.it"] = _it_song(note_then_off, [ItSample(body, loop=(7168, 11264), sustain=(1024, 3072))],
                                           rows=32)
    out["sustain_no_loop.it"] = _it_song(note_then_off, [ItSample(body, sustain=(1024, 3072))], rows=32)
    # Ping-pong loops, the sustain loop left on its way forwards (row 10) or backwards (row 8).
    ramp = [(i % 2048) // 16 - 64 for i in range(4096)]  # its direction shows
    bouncing = ItSample(_levels((100, 1024)) + ramp + _levels((40, 4096), (60, 4096)), loop=(9216, 13312),
                        sustain=(1024, 5120), ping_pong=True, sustain_ping_pong=True)
    for row, way in ((10, "forwards"), (8, "backwards")):
        out[f"sustain_ping_pong_{way}.it"] = _it_song({(0, 0): it_cell(IT_C5, 1), (row, 0): it_cell(IT_NOTE_OFF)},
                                                      [bouncing], rows=32)
    # Stereo samples, the tone on one side, silence on the other.
    tone, quiet = _levels((100, 16384)), [0] * 16384
    for bits, scale in ((8, 1), (16, 256)):
        for side, (left, right) in (("left", (tone, quiet)), ("right", (quiet, tone))):
            stereo = ItSample([v * scale for v in left], bits, [v * scale for v in right], loop=(0, 16384))
            out[f"stereo_{side}_{bits}.it"] = _it_song(note_then_off, [stereo], rows=32)
    # SAy sets the offset's high byte: SA1 O80 starts at 0x18000, O80 alone at 0x8000.
    far = ItSample(_levels((30, 0x10000), (60, 0x8000), (110, 0x8000)))
    cells = _it_steps((IT_C5, 1, None, "O", 0x80), None, (None, 0, None, "S", 0xA1), (IT_C5, 1, None, "O", 0x80),
                      None, (IT_C5, 1, None, "O", 0xC0), None, (IT_C5, 1, None, "O", 0x40))
    out["high_offset.it"] = _it_song(cells, [far])
    return out


def _it_note_action_behaviours():
    """An instrument held at full by its volume envelope until its note is released, then dying
    over 36 ticks; a fade-out only where the behaviour fades (see note_off_fade.it)."""
    held = ItEnvelope([(0, 64), (4, 64), (40, 0)], sustain=(1, 1))
    tone = [it_square(amplitude=40)]
    out = {}
    # Sustain loops of two nodes: held, the envelope walks from full to a quarter over and over
    # (the pan from left to right and back), and released at row 8 goes on to its end.
    cells = {(0, 0): it_cell(IT_C5, 1), (8, 0): it_cell(IT_NOTE_OFF)}
    swell_loop = ItEnvelope([(0, 64), (12, 16), (36, 0)], sustain=(0, 1))
    out["volume_envelope_sustain_loop.it"] = _it_song(cells, tone, [ItInstrument(volume_envelope=swell_loop)])
    sweep_loop = ItEnvelope([(0, -32), (12, 32), (24, -32), (48, 0)], sustain=(0, 2))
    out["pan_envelope_sustain_loop.it"] = _it_song(cells, tone, [ItInstrument(pan_envelope=sweep_loop)])
    # A note released with a fade-out fades only once its envelope has ended, here at half.
    to_half = ItEnvelope([(0, 64), (4, 64), (40, 32)], sustain=(1, 1))
    cells = {(0, 0): it_cell(IT_C5, 1), (4, 0): it_cell(IT_NOTE_OFF)}
    out["note_off_fade.it"] = _it_song(cells, tone, [ItInstrument(fadeout=16, volume_envelope=to_half)], rows=32)
    # What a note does on a new, quieter note of a fifth above.
    for action, name in enumerate(("cut", "continue", "off", "fade")):
        instrument = ItInstrument(new_note_action=action, fadeout=16 if name == "fade" else 0, volume_envelope=held)
        cells = {(0, 0): it_cell(IT_C5, 1), (4, 0): it_cell(IT_C5 + 7, 1, 32), (12, 0): it_cell(IT_C5 + 4, 1, 16)}
        out[f"new_note_{name}.it"] = _it_song(cells, tone, [instrument], rows=24)
    # Duplicate check: the same note again is cut (by note), released (by sample), faded (by
    # instrument); another note continues.
    for check, action, name in ((1, 0, "note_cut"), (2, 1, "sample_off"), (3, 2, "instrument_fade")):
        instrument = ItInstrument(new_note_action=1, duplicate_check=check, duplicate_action=action,
                                  fadeout=16 if action == 2 else 0, volume_envelope=held)
        cells = _it_steps((IT_C5, 1), (IT_C5 + 7, 1), (IT_C5, 1), None, (IT_C5 + 7, 1))
        out[f"duplicate_{name}.it"] = _it_song(cells, tone, [instrument], rows=24)
    # S7x on the notes a new note pushed back: released (S71), cut (S70); the next note's action
    # set to cut (S73); the volume envelope off (S77) and on again (S78).
    continues = [ItInstrument(new_note_action=1, volume_envelope=held)]
    cells = _it_steps((IT_C5, 1), (IT_C5 + 4, 1), (None, 0, None, "S", 0x71), (IT_C5 + 7, 1), (IT_C5, 1),
                      (None, 0, None, "S", 0x70), (IT_C5 + 4, 1, None, "S", 0x73), (IT_C5, 1),
                      (None, 0, None, "S", 0x77), (None, 0, None, "S", 0x78))
    out["s7x.it"] = _it_song(cells, tone, continues, rows=24)
    # S72: the pushed-back notes fade.
    fading = [ItInstrument(new_note_action=1, fadeout=16, volume_envelope=held)]
    cells = _it_steps((IT_C5, 1), (IT_C5 + 4, 1), (IT_C5 + 7, 1), (None, 0, None, "S", 0x72))
    out["s7x_fade.it"] = _it_song(cells, tone, fading, rows=24)
    return out


def _it_effect_behaviours():
    held, dying = it_square(), ItSample(pluck(16000).data)
    beat = ItSample(pluck(3000).data)
    out = {}
    # Tremor on for 4 ticks, off for 3 (I31); old effects count one more tick of each.
    tremor = _it_steps((IT_C5, 1, None, "I", 0x31), *[(None, 0, None, "I", 0)] * 5, (None, 0, None, "I", 0x12))
    out["tremor.it"] = _it_song(tremor, [held])
    out["tremor_old_effects.it"] = _it_song(tremor, [held], flags=1 | 8 | 16)
    # Tremolo, slow and deep, then its memory.
    tremolo = {(r, 0): it_cell(command="R", info=0x28 if r == 0 else 0) for r in range(16)}
    tremolo[(0, 0)] = it_cell(IT_C5, 1, None, "R", 0x28)
    out["tremolo.it"] = _it_song(tremolo, [held])
    # Tempo slides: T05 down five a tick, T00 again, T13 up; a beat every row shows the times.
    slides = {(r, 1): it_cell(command="T", info=0x05 if r < 4 else 0x00 if r < 8 else 0x13) for r in range(2, 16)}
    out["tempo_slides.it"] = _it_song({**{(r, 0): it_cell(IT_C5, 1) for r in range(16)}, **slides}, [beat], speed=3)
    # Volume column: g3 portamento up an octave as G08 (g0 recalls it), h vibrato (203..212), e
    # and f pitch down and up (105..124, 0 recalls).
    cells = {(0, 0): it_cell(IT_C5, 1), (4, 0): it_cell(IT_C5 + 12, 0, 196), (5, 0): it_cell(volume=193)}
    out["volume_column_g.it"] = _it_song(cells, [dying])
    cells = {(0, 0): it_cell(IT_C5, 1), (4, 0): it_cell(volume=208), (5, 0): it_cell(volume=203)}
    out["volume_column_h.it"] = _it_song(cells, [dying])
    cells = {(0, 0): it_cell(IT_C5, 1), (4, 0): it_cell(volume=108), (5, 0): it_cell(volume=105),
             (8, 0): it_cell(volume=119), (9, 0): it_cell(volume=115)}
    out["volume_column_e_f.it"] = _it_song(cells, [dying])
    # Memories across patterns: D00 in the next pattern recalls D04.
    first = {(0, 0): it_cell(IT_C5, 1, None, "D", 0x04)}
    second = {(r, 0): it_cell(command="D", info=0) for r in range(0, 8)}
    out["memories.it"] = it([(4, first), (8, second)], [0, 1], [held])
    # The volume column's slide d0 recalls its own d4, not D's memory (D04 comes after it).
    cells = {(0, 0): it_cell(IT_C5, 1, 99), (1, 0): it_cell(volume=95), (4, 0): it_cell(IT_C5, 1, None, "D", 0x04),
             **{(r, 0): it_cell(volume=95) for r in range(5, 8)}}
    out["volume_column_memory.it"] = _it_song(cells, [held])
    # c4 up, then d0 down by the same 4 (the four slides share one memory), then D00 down by 4 as d left it.
    cells = {(0, 0): it_cell(IT_C5, 1, 32), (1, 0): it_cell(volume=89), **{(r, 0): it_cell(volume=95) for r in (2, 3)},
             (6, 0): it_cell(command="D", info=0)}
    out["volume_column_shared_memory.it"] = _it_song(cells, [held])
    # Vibrato deep and slow on a dying note: its pitch shows in how fast it dies; old effects
    # vibrato twice as deep, and a note after, to pick it up again.
    vibrato = {(r, 0): it_cell(command="H", info=0x2F if r == 0 else 0) for r in range(12)}
    vibrato[(0, 0)] = it_cell(IT_C5, 1, None, "H", 0x2F)
    vibrato[(12, 0)] = it_cell(IT_C5, 1, None, "U", 0x4F)
    out["vibrato.it"] = _it_song(vibrato, [dying])
    out["vibrato_old_effects.it"] = _it_song(vibrato, [dying], flags=1 | 8 | 16)
    # The highest channels: beats on channel 40 and 63, panned apart.
    cells = {**{(r, 40): it_cell(IT_C5, 1) for r in range(0, 16, 4)},
             **{(r, 63): it_cell(IT_C5 + 5, 1) for r in (2, 8)}}
    out["high_channels.it"] = _it_song(cells, [beat], pans=[32] * 40 + [0] + [32] * 22 + [64])
    return out


def it_behaviours():
    """The IT songs: name -> file bytes."""
    out = {}
    for part in (_it_volume_behaviours, _it_filter_behaviours, _it_sample_behaviours, _it_note_action_behaviours,
                 _it_effect_behaviours):
        out.update(part())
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
