// What the card plays: the Pro mixer's stereo switch, the rate (a rate on DSP 4, a time constant
// before it) with the rate that really results, and the start and stop of auto-initialised output.
// A DSP 2 plays like a Pro in mono: time constant, speaker on, high-speed output, stopped by reset.
#include <algorithm>

#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/soundblaster.h"
#include "player/card/card.h"
#include "player/card/states.h"

namespace zrv {
namespace {

constexpr uint8_t kMixerOutput = 0x0E;
constexpr uint8_t kOutputStereo = 0x02;
constexpr uint8_t kOutputFilterOff = 0x20;

constexpr uint8_t kDspTimeConstant = 0x40;
constexpr uint8_t kDspOutputRate = 0x41;
constexpr uint8_t kDspSpeakerOn = 0xD1;
constexpr uint8_t kDspHighSpeedAuto8 = 0x90;
constexpr uint8_t kDspAuto16 = 0xB6;  // 16-bit output, auto-initialise, FIFO on
constexpr uint8_t kSigned16Stereo = 0x30;
constexpr uint8_t kSigned16Mono = 0x10;
constexpr uint8_t kDspExitAuto16 = 0xD9;

// Below this the time constant would go negative; it is also the lowest rate of the DSP 4.
constexpr uint32_t kMinRate = 5000;

bool StereoMode(uint8_t outputMode) { return outputMode == 0 || outputMode == 1; }

}  // namespace

// A mono request also clears the stereo bit, so a card left in stereo does not split mono
// samples between left and right.
void SetOutputForm(uint8_t outputMode) {
  if (Family() != CardFamily::SbPro || (outputMode != 0 && outputMode != 2)) return;
  uint16_t index = uint16_t(card->cardBase + kMixerIndexPort), data = uint16_t(card->cardBase + kMixerDataPort);
  bool enabled = platform::InterruptsEnabled();
  platform::Cli();
  platform::outb(index, kMixerOutput);
  uint8_t value = platform::inb(data);
  value = outputMode == 0 ? uint8_t(value | kOutputStereo | kOutputFilterOff)
                          : uint8_t(value & ~(kOutputStereo | kOutputFilterOff));
  platform::outb(index, kMixerOutput);
  platform::outb(data, value);
  if (enabled) platform::Sti();
}

uint32_t SetRate(uint32_t rate, uint8_t outputMode, bool& limited) {
  limited = false;
  if (rate > UINT16_MAX && platform::SoundBlasterSetAnyRate(rate)) {  // beyond what the rate command holds
    card->playedRate = rate;
    return rate;
  }
  rate = std::clamp<uint32_t>(rate, kMinRate, UINT16_MAX);
  uint32_t channels = outputMode == 0 ? 2 : 1;
  bool sb16 = Family() == CardFamily::Sb16;
  if (!sb16 && outputMode == 0 && rate > kProPlainStereoLimit) {
    rate = kProPlainStereoLimit;
    limited = true;
  }
  // 256 - 1 000 000 / samples per second, in the high byte of a 16-bit constant.
  auto constant = uint32_t(65536.0 - 256'000'000.0 / double(rate * channels));
  if (sb16) {
    DspWrite(kDspOutputRate);
    DspWrite(uint8_t(rate >> 8));
    DspWrite(uint8_t(rate));
  } else {
    DspWrite(kDspTimeConstant);
    DspWrite(uint8_t(constant >> 8));
    constant &= 0xFF00;
  }
  const auto played = uint32_t(256'000'000.0 / double((65536 - constant) * channels));
  card->playedRate = sb16 ? rate : played;  // an SB16 takes the rate itself, not a time constant
  return played;
}

void StartOutput(uint8_t outputMode) {
  if (Family() == CardFamily::Sb16) {
    uint16_t samples = uint16_t(card->halfBytes / 2 - 1);  // an interrupt after every half
    DspWrite(kDspAuto16);
    DspWrite(StereoMode(outputMode) ? kSigned16Stereo : kSigned16Mono);
    DspWrite(uint8_t(samples));
    DspWrite(uint8_t(samples >> 8));
    card->exitCommand = kDspExitAuto16;
    return;
  }
  DspWrite(kDspSpeakerOn);
  DspWrite(kDspHighSpeedAuto8);
}

void StopOutput() {
  if (Family() == CardFamily::Sb16) {
    DspWrite(card->exitCommand);
  } else {
    DspReset();
  }
}

}  // namespace zrv
