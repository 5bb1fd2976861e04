// Pitch of a note and frequency of a pitch in the three pitch systems: Amiga periods, S3M periods
// scaled by each sample's C4 speed, and XM linear frequencies.
#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/it_pitch.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr uint32_t kMiddlePeriod = 1712;  // the period of note 48 (C-4), MOD period 428
constexpr uint32_t kS3mReference = 8363;  // C4 speed at which an S3M note has its table period

const SampleHeader* ChannelSample(int channel) {
  uint8_t s = replay->channel[channel].sample;
  return s < kMaxSamples ? &song->samples[s] : nullptr;
}

// A fine slide may push the pitch to or past the period 0; such a pitch plays at period 1.
uint32_t PeriodOf(uint16_t pitch) {
  int32_t period = int32_t(kAmigaPitchBase) - pitch;
  return period < 1 ? 1u : uint32_t(period);
}

}  // namespace

uint16_t NotePitch(int channel, uint8_t note) {
  if (note >= kNoteCount) note = kNoteCount - 1;
  if (!song->rules.c4SpeedPeriods) return pitchTables->noteTable[note];
  const SampleHeader* s = ChannelSample(channel);
  uint32_t c4Speed = s ? s->c4Speed : 0;
  if (c4Speed == 0) return 0;
  uint32_t period = uint32_t(periodTable[note]) * kS3mReference / c4Speed;
  // A period above 27392 (a low note of a slow sample) lies below the lower limit.
  int32_t pitch = period > kAmigaPitchBase ? 0 : int32_t(kAmigaPitchBase - period);
  if (pitch < replay->lowerPitchLimit) pitch = replay->lowerPitchLimit;
  if (pitch > replay->upperPitchLimit) pitch = replay->upperPitchLimit;
  return uint16_t(pitch);
}

void ApplyPitch(int channel, uint16_t pitch) {
  const SampleHeader* s = ChannelSample(channel);
  if (!s) return;
  uint32_t frequency;
  if (song->format == ModuleKind::It) {
    frequency = ItFrequency(pitch, *s);
  } else if (song->linearFrequencies) {
    int32_t p = int32_t(kLinearUpperPitch) - (int16_t(pitch) + (s->finetune >> 1));
    if (p < 0) p = 0;
    if (p > int32_t(kLinearUpperPitch)) p = kLinearUpperPitch;
    uint32_t entry = platform::PeekD(platform::Offset(pitchTables->linearTable, uint16_t(4 * (p % kLinearTableEntries))));
    frequency = entry >> (p / kLinearTableEntries);
  } else if (song->rules.c4SpeedPeriods) {
    frequency = kS3mFrequencyBase / PeriodOf(pitch);
  } else {
    frequency = uint32_t(s->c4Speed) * kMiddlePeriod / PeriodOf(pitch);
  }
  replay->channel[channel].itFrequency = frequency;
  SetVoiceStep(channel, frequency);
}

}  // namespace zrv
