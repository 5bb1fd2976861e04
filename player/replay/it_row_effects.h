// IT's effects that count ticks: the retrigger, whose count runs on across rows; the arpeggio,
// from the row's first tick; the note cut, at once where IT cuts on the row's first tick; and the
// ticks S6x adds to its row.
#pragma once

#include <cstdint>

#include "player/replay/replay.h"

namespace zrv {

// Qxy (its memory recalled): retrigger every y ticks (0 as 1), changing the volume by x.
void ItRetrigger(ChannelState& ch, uint8_t info);
// S6x: x more ticks for the row; those of every channel add up.
void ItFinePatternDelay(uint8_t ticks);
// The note cut ^^^: the note is cut on this tick; returns the note the event goes on with (none).
uint8_t ItNoteCut(ChannelState& ch);
// The row's entries are played: its first tick counts for the retrigger, plays an arpeggio's
// note itself, a note ends the pan a panbrello left, and a cut on it cuts now.
void ItRowTickAfterEntries(int channel);
// A tick after the row's first.
void ItRetriggerTick(int channel, ChannelState& ch);

}  // namespace zrv
