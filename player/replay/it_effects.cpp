#include "player/replay/it_effects.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/replay/it_panbrello.h"
#include "player/replay/it_row_effects.h"
#include "player/replay/it_vibrato.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

enum Letter : uint8_t {
  kD = 4, kE = 5, kF = 6, kG = 7, kH = 8, kI = 9, kJ = 10, kK = 11, kL = 12,
  kO = 15, kQ = 17, kR = 18, kS = 19, kT = 20, kU = 21, kY = 25
};
// S70..S76: past notes' and this note's new note action; S77..S7C switch the envelopes.
constexpr uint8_t kPastAndNextNotes = 0x7;
constexpr uint8_t kLastNoteAction = 6;
constexpr uint8_t kSurroundSwitch = 0x9;  // S90 off, S91 on
constexpr uint8_t kVibratoWaveform = 0x3, kTremoloWaveform = 0x4, kPanbrelloWaveform = 0x5;
constexpr uint8_t kOffsetHigh = 0xA;  // SAy: the sample offset's third byte
constexpr uint8_t kMacroSelect = 0xF;  // SFx: the macro Z00..Z7F run
constexpr uint8_t kFinePatternDelay = 0x6, kRowDelay = 0xE;
constexpr uint8_t kSc0 = 0xC0;  // SC0
constexpr int kTremoloWaveUnits = 32;  // the waveform's top swings 2 × the depth
constexpr uint8_t kLowestTempo = 32;
constexpr uint8_t kFirstTempo = 0x20;  // T20 and up set the tempo; T0x and T1x slide it

// The volume column's tone portamento speeds, g0..g9 (g0 recalls the memory).
constexpr uint8_t kColumnTonePorta[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};

// A zero info recalls the memory; any other sets it.
uint8_t Recall(uint8_t info, uint8_t& memory) {
  if (info != 0) memory = info;
  return memory;
}

// E, F and G share one memory unless the song asks for compatible Gxx.
uint8_t& TonePortaMemory(ChannelState& ch) {
  return song->rules.itCompatibleGxx ? ch.itTonePortaMemory : ch.itPortaMemory;
}

// H and U: speed and depth each kept apart; the depth in U's units, H's four times as deep.
void Vibrato(ChannelState& ch, uint8_t info, uint8_t depthUnits) {
  if (info >> 4) ch.itVibratoSpeed = info >> 4;
  if (info & 15) ch.itVibratoDepth = uint8_t((info & 15) * depthUnits);
  StartItVibrato(ch);
}

void TakeTremoloWave(ChannelState& ch) {
  ch.itTremoloWave = int8_t(ItWaveValue(ch.itTremoloWaveform, ch.itTremoloPosition, ch.itTremoloRandom));
}

void AdvanceTremolo(ChannelState& ch) {
  ch.itTremoloPosition = uint8_t((ch.itTremoloPosition + ch.itTremoloSpeed) & 63);
  TakeTremoloWave(ch);
}

// Rxy: speed and depth kept apart; a tremolo that goes on from the row before moves on at the
// row's first tick too.
void Tremolo(ChannelState& ch, uint8_t info) {
  info = Recall(info, ch.itTremoloMemory);
  if (ch.itTremoloRan) {
    AdvanceTremolo(ch);
  } else {
    TakeTremoloWave(ch);
  }
  if (info >> 4) ch.itTremoloSpeed = info >> 4;
  if (info & 15) ch.itTremoloDepth = info & 15;
  ch.itTremoloOn = 1;
}

// One tick of tremor, the row's first too; its phase and count go on from row to row.
void TremorTick(ChannelState& ch) {
  if (ch.itTremorCounter == 0) {
    ch.itTremorSounding ^= 1;
    ch.itTremorCounter = ch.itTremorSounding ? ch.itTremorOnTicks : ch.itTremorOffTicks;
  }
  --ch.itTremorCounter;
}

// Ixy: x ticks heard, y silent (old effects: x + 1 and y + 1); a zero is one tick.
void Tremor(ChannelState& ch, uint8_t info) {
  info = Recall(info, ch.itTremorMemory);
  const int extra = song->rules.itOldEffects ? 1 : 0;
  ch.itTremorOnTicks = uint8_t(std::max(1, (info >> 4) + extra));
  ch.itTremorOffTicks = uint8_t(std::max(1, (info & 15) + extra));
  ch.itTremorOn = 1;
  TremorTick(ch);
}

// T0x slides the tempo down by x a tick, T1x up; T00 repeats the last slide.
S3mEffect Tempo(ChannelState& ch, uint8_t info) {
  if (info >= kFirstTempo) return {kFxSetTempo, info};
  info = Recall(info, ch.itTempoMemory);
  const int step = info & 15;
  ch.itTempoSlide = int8_t((info >> 4) == 1 ? step : (info >> 4) == 0 ? -step : 0);
  return {kFxNone, 0};
}

// a b c d (fine up, fine down, up, down; ten each from `code` 0): a zero recalls the memory the
// four share, which D does not set; the slides c and d leave theirs in D's memory too.
void ColumnVolumeSlide(int channel, uint8_t code, NoteAndSample& ns) {
  constexpr uint8_t kColumnSlides[4] = {0x90, 0x80, 0x70, 0x60};
  constexpr int kUp = 2, kDown = 3;
  ChannelState& ch = replay->channel[channel];
  const int kind = code / 10;
  const uint8_t amount = Recall(code % 10, ch.itColumnSlideMemory);
  if (amount == 0) return;
  if (kind == kUp) ch.itVolumeSlideMemory = uint8_t(amount << 4);
  if (kind == kDown) ch.itVolumeSlideMemory = amount;
  MapVolumeColumn(channel, uint8_t(kColumnSlides[kind] + amount), ns);
}

}  // namespace

S3mEffect RecallItCommand(int channel, uint8_t effect, uint8_t info) {
  ChannelState& ch = replay->channel[channel];
  switch (effect - kFxItCommand) {
    case kD: return S3mVolumeSlide(Recall(info, ch.itVolumeSlideMemory));
    case kE: return S3mPortamento(Recall(info, ch.itPortaMemory), false);
    case kF: return S3mPortamento(Recall(info, ch.itPortaMemory), true);
    case kG: return {kFxTonePorta, Recall(info, TonePortaMemory(ch))};
    case kH: Vibrato(ch, info, 4); return {kFxNone, 0};
    case kU: Vibrato(ch, info, 1); return {kFxNone, 0};
    case kI: Tremor(ch, info); return {kFxNone, 0};
    case kJ: return {kFxArpeggioMemory, Recall(info, ch.itArpeggioMemory)};
    case kK: StartItVibrato(ch); return S3mVolumeSlide(Recall(info, ch.itVolumeSlideMemory));
    case kL: return {kFxTonePortaVolumeSlide, Recall(info, ch.itVolumeSlideMemory)};
    case kO: return {kFxSampleOffset, Recall(info, ch.itOffsetMemory)};
    case kQ: ItRetrigger(ch, Recall(info, ch.itRetrigMemory)); return {kFxNone, 0};
    case kR: Tremolo(ch, info); return {kFxNone, 0};
    case kS: {
      const uint8_t x = Recall(info, ch.itSpecialMemory);
      if ((x >> 4) == kPastAndNextNotes) {
        return {(x & 15) <= kLastNoteAction ? kFxNoteAction : kFxItEnvelopeSwitch, uint8_t(x & 15)};
      }
      if ((x >> 4) == kSurroundSwitch) return {kFxItSurround, uint8_t(x & 15)};
      if ((x >> 4) == kVibratoWaveform) {
        SetItVibratoWaveform(ch, x & 15);
        return {kFxNone, 0};
      }
      if ((x >> 4) == kTremoloWaveform || (x >> 4) == kPanbrelloWaveform) {
        SetItWaveform((x >> 4) == kTremoloWaveform ? ch.itTremoloWaveform : ch.itPanbrelloWaveform, x & 15);
        return {kFxNone, 0};
      }
      if ((x >> 4) == kOffsetHigh) {
        ch.itOffsetHigh = x & 15;
        return {kFxNone, 0};
      }
      if ((x >> 4) == kMacroSelect) return {kFxItMacroSelect, uint8_t(x & 15)};
      if ((x >> 4) == kFinePatternDelay) {
        ItFinePatternDelay(x & 15);
        return {kFxNone, 0};
      }
      if (x == kSc0) return S3mSpecial(kSc0 + 1);  // SC0 cuts where SC1 does
      if ((x >> 4) == kRowDelay && replay->patternDelayActive) return {kFxNone, 0};  // the row's first SEx, SE0 too
      return S3mSpecial(x);
    }
    case kT: return Tempo(ch, info);
    case kY: StartItPanbrello(ch, info); return {kFxNone, 0};
    default: return {kFxNone, 0};
  }
}

void ItVolumeColumn(int channel, uint8_t v, NoteAndSample& ns) {
  ChannelState& ch = replay->channel[channel];
  if (v <= 64) {
    ch.channelVolume = v;
    eventFlags->volumeSet = 1;
  } else if (v <= 104) {
    ColumnVolumeSlide(channel, uint8_t(v - 65), ns);
  } else if (v <= 124) {
    // e and f: four times E's and F's units, in their memory.
    const bool up = v >= 115;
    const uint8_t x = uint8_t(v - (up ? 115 : 105));
    const uint8_t step = Recall(uint8_t(4 * x), ch.itPortaMemory);
    ApplyRowEffect(channel, up ? kFxPortaUp : kFxPortaDown, step, ns);
  } else if (v >= 128 && v <= 192) {
    MapVolumeColumn(channel, uint8_t(0xC0 + std::min((v - 128) / 4, 15)), ns);
  } else if (v >= 193 && v <= 202) {
    ApplyRowEffect(channel, kFxTonePorta, Recall(kColumnTonePorta[v - 193], TonePortaMemory(ch)), ns);
  } else if (v >= 203 && v <= 212) {
    Vibrato(ch, uint8_t(v - 203), 4);
  }
}

void ItRowStart(ChannelState& ch) {
  ch.itTempoSlide = 0;
  ch.itTremoloRan = ch.itTremoloOn;
  ch.itTremoloOn = ch.itTremorOn = ch.itVibratoOn = 0;
  ch.itPanbrelloRan = ch.itPanbrelloOn;
  ch.itRetrigOn = ch.itNoteOnRow = ch.itPanbrelloOn = 0;
}

void ItEffectTick(int channel, ChannelState& ch) {
  if (ch.itTempoSlide != 0) {
    const int tempo = std::clamp(replay->tempo + ch.itTempoSlide, int(kLowestTempo), 255);
    NoteAndSample none{kNoNote, kNoSample};
    ApplyRowEffect(channel, kFxSetTempo, uint8_t(tempo), none);
  }
  if (ch.itTremoloOn) AdvanceTremolo(ch);
  if (ch.itTremorOn) TremorTick(ch);
  ItRetriggerTick(channel, ch);
  ItPanbrelloTick(ch);
  ItVibratoTick(channel, ch);
}

uint32_t ItSampleOffsetBytes(const ChannelState& ch, const SampleHeader& s) {
  const int bytesPerFrame = s.bits != 8 ? 2 : 1;
  const uint32_t bytes = ((uint32_t(ch.itOffsetHigh) << 16) + replay->sampleOffset) * bytesPerFrame;
  if (bytes < uint32_t(std::max(s.length, 0))) return bytes;
  // Past the end: old effects play from the end, IT's own ignore the offset.
  return song->rules.itOldEffects ? uint32_t(s.length) : 0;
}

int32_t ItEffectVolume(const ChannelState& ch) {
  int32_t v = ch.channelVolume;
  if (ch.itTremorOn && !ch.itTremorSounding) return 0;
  if (ch.itTremoloOn && ch.itTremoloWaveform != 0) {
    v = LimitVolume(v + ch.itTremoloDepth * ch.itTremoloWave / kTremoloWaveUnits);
  } else if (ch.itTremoloOn) {
    const int32_t delta = (ch.itTremoloDepth * vibratoTable[ch.itTremoloPosition & 31]) >> 7;  // ±2 × depth
    v = LimitVolume(ch.itTremoloPosition < 32 ? v + delta : v - delta);
  }
  return v;
}

}  // namespace zrv
