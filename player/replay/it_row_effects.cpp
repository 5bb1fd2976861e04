#include "player/replay/it_row_effects.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr int kQuarters = 4;
constexpr int kLoudest = 64 * kQuarters;
// Volume change per x in quarters; 6, 7, 14 and 15 scale instead.
constexpr int16_t kRetrigSteps[16] = {0, -4, -8, -16, -32, -64, 0, 0, 0, 4, 8, 16, 32, 64, 0, 0};

int RetriggeredVolume(int quarters, uint8_t x) {
  switch (x) {
    case 6: return quarters * 5 / 8;
    case 7: return quarters / 2;
    case 14: return quarters * 3 / 2;
    case 15: return quarters * 2;
    default: return quarters + kRetrigSteps[x];
  }
}

void Retrigger(int channel, ChannelState& ch) {
  // The quarters carry on while the channel's volume is the one the last retrigger left.
  if (ch.itRetrigVolume / kQuarters != ch.channelVolume) ch.itRetrigVolume = uint16_t(ch.channelVolume * kQuarters);
  ch.itRetrigVolume = uint16_t(std::clamp(RetriggeredVolume(ch.itRetrigVolume, ch.itRetrigInfo >> 4), 0, kLoudest));
  ch.channelVolume = uint8_t(ch.itRetrigVolume / kQuarters);
  if (ch.note == kNoNote || ch.sample >= kMaxSamples) return;
  // The voice starts again from the sample's start at the pitch it plays now.
  const uint16_t pitch = ch.pitch;
  ch.pendingInstrument = ch.sample;
  ch.pendingNote = ch.note;
  RetriggerVoice(channel);
  ch.pitch = pitch;
  ApplyPitch(channel, pitch);
}

void CountRetrigger(int channel, ChannelState& ch) {
  const int every = std::max(1, ch.itRetrigInfo & 15);
  if (++ch.itRetrigCounter < every) return;
  ch.itRetrigCounter = 0;
  Retrigger(channel, ch);
}

}  // namespace

void ItRetrigger(ChannelState& ch, uint8_t info) {
  if (info == 0) return;  // nothing to recall
  ch.itRetrigInfo = info;
  ch.itRetrigOn = 1;
}

uint8_t ItNoteCut(ChannelState& ch) {
  ch.noteCutOn = 1;
  ch.noteCutCounter = 1;
  ch.noteCutTick = 0;
  return kNoNote;
}

void ItFinePatternDelay(uint8_t ticks) {
  replay->itExtraTicks = uint8_t(std::min(replay->itExtraTicks + ticks, 255));
}

void ItRowTickAfterEntries(int channel) {
  ChannelState& ch = replay->channel[channel];
  if (ch.itRetrigOn) {
    if (ch.itNoteOnRow) {
      ch.itRetrigCounter = 0;
    } else {
      CountRetrigger(channel, ch);
    }
  }
  if (ch.itNoteOnRow && !ch.itPanbrelloOn) ch.itPanbrelloOffset = 0;  // a new note ends a held panbrello
  // The arpeggio plays the note itself on the row's first tick; a row without J ends it there.
  if (ch.arpeggioOn) {
    if (ch.arpeggioEnding) ch.arpeggioOn = 0;
    ApplyPitch(channel, ch.pitch);
  }
  if (ch.noteCutOn && ch.noteCutTick == 0) {  // the note cut ^^^
    ch.channelVolume = 0;
    ch.noteCutOn = 0;
  }
}

void ItRetriggerTick(int channel, ChannelState& ch) {
  if (ch.itRetrigOn) CountRetrigger(channel, ch);
}

}  // namespace zrv
