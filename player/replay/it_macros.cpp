// IT's row effects on envelopes and filter: S77..S7C switch the envelopes, SFx chooses the macro
// Z00..Z7F run, and Zxx runs a macro, of which this player plays the filter's cutoff and resonance.
#include "platform/machine.h"
#include "player/replay/it_voice.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr uint8_t kFirstSwitch = 7;  // S77: volume envelope off; S78 on; S79, S7A pan; S7B, S7C pitch
constexpr uint8_t kLastSwitch = 0xC;
constexpr uint8_t kFirstFixedMacro = 0x80;

void SwitchEnvelope(ChannelState& ch, uint8_t y) {
  if (y < kFirstSwitch || y > kLastSwitch) return;
  const int envelope = (y - kFirstSwitch) / 2;
  const bool on = (y - kFirstSwitch) % 2 != 0;
  ch.itEnvelopeSwitches = uint8_t(ch.itEnvelopeSwitches & ~(3u << (2 * envelope)));
  ch.itEnvelopeSwitches = uint8_t(ch.itEnvelopeSwitches | (1u << (2 * envelope + (on ? 1 : 0))));
}

void RunMacro(ChannelState& ch, uint8_t z) {
  const ItMacros& m = song->itMacros;
  const MidiMacro& macro = z < kFirstFixedMacro ? m.parametered[ch.itMacro] : m.fixed[z - kFirstFixedMacro];
  const uint8_t value = macro.value == kMacroParameter ? z : macro.value;
  if (value > kItFilterTop) return;
  if (macro.action == MacroAction::Cutoff) ch.itCutoff = value;
  if (macro.action == MacroAction::Resonance) ch.itResonance = value;
}

}  // namespace

uint8_t SwitchedEnvelopeFlags(const ChannelState& ch, ItEnvelope e, uint8_t flags) {
  const uint8_t bits = uint8_t(ch.itEnvelopeSwitches >> (2 * e) & 3);
  if (bits & 1) return uint8_t(flags & ~kEnvelopeOn);
  if (bits & 2) return uint8_t(flags | kEnvelopeOn);
  return flags;
}

void ItRowEffect(int channel, uint8_t effect, uint8_t p) {
  ChannelState& ch = replay->channel[channel];
  switch (effect) {
    case kFxItEnvelopeSwitch: SwitchEnvelope(ch, p); break;
    case kFxItMacroSelect: ch.itMacro = uint8_t(p & (kParameteredMacros - 1)); break;
    case kFxItMacro: RunMacro(ch, p); break;
    default: break;
  }
}

}  // namespace zrv
