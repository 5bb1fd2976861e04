// The DSP's command and data ports, its reset, and the detection of the card with its resources
// (from the card itself on a Sound Blaster 16, from the BLASTER variable on older cards).
#include <cctype>

#include "platform/machine.h"
#include "platform/ports.h"
#include "player/card/card.h"
#include "player/card/states.h"
#include "player/mem/dos_services.h"
#include "player/mem/errors.h"
#include "player/mem/states.h"

namespace zrv {

namespace {

constexpr int kProbeChecks = 5;
constexpr int kResetReads = 300;
constexpr size_t kBlasterChars = 80;

constexpr uint8_t kDspGetVersion = 0xE1;
constexpr uint8_t kResetAnswer = 0xAA;

constexpr uint8_t kMixerIrqSelect = 0x80;
constexpr uint8_t kMixerDmaSelect = 0x81;

uint16_t Port(uint16_t offset) { return uint16_t(card->cardBase + offset); }

bool DataAvailable() { return platform::inb(Port(kDspStatusPort)) & 0x80; }

bool WaitForData() {
  for (int i = 0; i < kDspPollLimit; ++i) {
    if (DataAvailable()) return true;
  }
  return false;
}

void PulseReset(uint16_t base) {
  platform::outb(uint16_t(base + kDspResetPort), 1);
  DelayUnits(1);
  platform::outb(uint16_t(base + kDspResetPort), 0);
}

// Up to kProbeChecks tries of test, with 1 ms after each that fails.
template <typename Test>
bool Within(Test test) {
  for (int i = 0; i < kProbeChecks; ++i) {
    if (test()) return true;
    DelayUnits(1);
  }
  return false;
}

uint8_t MixerRead(uint8_t reg) {
  platform::outb(Port(kMixerIndexPort), reg);
  return platform::inb(Port(kMixerDataPort));
}

std::string BlasterText() {
  auto value = EnvLookup("BLASTER");
  if (!value) return "";
  std::string text = UpperCaseText(CStrToText(*value));
  return text.substr(0, kBlasterChars);
}

// The decimal number after " <key>": one digit, or two when a second follows (IRQ 10 to 15).
// Negative when the key is missing or no digit follows it.
int BlasterNumber(const std::string& text, const char* key, bool twoDigits) {
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  at += 2;
  if (at >= text.size() || !std::isdigit(uint8_t(text[at]))) return -1;
  int n = text[at] - '0';
  if (twoDigits && at + 1 < text.size() && std::isdigit(uint8_t(text[at + 1]))) n = n * 10 + (text[at + 1] - '0');
  return n;
}

uint16_t BlasterMpuPort(const std::string& text) {
  size_t at = text.find(" P");
  if (at == std::string::npos || at + 5 > text.size()) return kMpuPrimary;
  uint16_t port = 0;
  for (size_t i = at + 2; i < at + 5; ++i) {
    if (!std::isxdigit(uint8_t(text[i]))) return kMpuPrimary;
    port = uint16_t(port * 16 + (std::isdigit(uint8_t(text[i])) ? text[i] - '0' : text[i] - 'A' + 10));
  }
  return port == kMpuSecondary ? kMpuSecondary : kMpuPrimary;
}

void ReadSb16Resources(const std::string& blaster) {
  card->mpuPort = BlasterMpuPort(blaster);
  card->ackPort = Port(kDspAck16Port);
  switch (MixerRead(kMixerIrqSelect) & 0x0F) {
    case 0x1: card->irqLine = 2; break;
    case 0x2: card->irqLine = 5; break;
    case 0x4: card->irqLine = 7; break;
    case 0x8: card->irqLine = 10; break;
    default: PlayerError = kErrorIrqLine; return;
  }
  uint8_t v = MixerRead(kMixerDmaSelect);
  uint8_t high = v & 0xE0;
  card->dma16Channel = high == 0x80 ? 7 : high == 0x40 ? 6 : high == 0x20 ? 5 : 0;
  uint8_t low = v & 0x0B;
  if (low == 0x08) card->dma8Channel = 3;
  else if (low == 0x02) card->dma8Channel = 1;
  else if (low == 0x01) card->dma8Channel = 0;
}

// Older cards only tell their resources through BLASTER. A line read as 0 or 1 (the timer and the
// keyboard) or an 8-bit channel above 3 cannot be the card's and is refused like a missing key.
void ReadBlasterResources(const std::string& blaster) {
  card->ackPort = Port(kDspStatusPort);
  if (blaster.empty()) {
    PlayerError = kErrorBlasterMissing;
    return;
  }
  int irq = BlasterNumber(blaster, " I", true);
  int dma = BlasterNumber(blaster, " D", false);
  if (irq < 2 || irq > 15 || dma < 0 || dma > 3) {
    PlayerError = kErrorBlasterInvalid;
    return;
  }
  card->irqLine = uint8_t(irq);
  card->dma8Channel = uint8_t(dma);
}

}  // namespace

void CardReset() { *card = CardDriver{}; }

CardFamily Family() {
  char major = card->dspVersionText.empty() ? '0' : card->dspVersionText[0];
  return major == '4' ? CardFamily::Sb16 : major == '2' ? CardFamily::Sb2 : CardFamily::SbPro;
}

void DspWrite(uint8_t value) {
  for (int i = 0; i < kDspPollLimit && (platform::inb(Port(kDspWritePort)) & 0x80); ++i) {
  }
  platform::outb(Port(kDspWritePort), value);
}

uint8_t DspRead() { return WaitForData() ? platform::inb(Port(kDspReadPort)) : 0; }

void DspReset() {
  PulseReset(card->cardBase);
  WaitForData();
  for (int i = 0; i < kResetReads; ++i) {
    if (platform::inb(Port(kDspReadPort)) == kResetAnswer) return;
    DelayUnits(1);
  }
}

std::string DspVersion() {
  DspWrite(kDspGetVersion);
  uint8_t major = DspRead();
  uint8_t minor = DspRead();
  std::string text = std::to_string(major) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
  return text.substr(0, 4);
}

void DetectCard() {
  bool found = false;
  for (uint16_t base : kProbePorts) {
    PulseReset(base);
    if (!Within([&] { return platform::inb(uint16_t(base + kDspStatusPort)) & 0x80; })) continue;
    if (Within([&] { return platform::inb(uint16_t(base + kDspReadPort)) == kResetAnswer; })) {
      PlayerError = 0;
      card->cardBase = base;
      found = true;
      break;
    }
    PlayerError = kErrorCardNotFound;
  }
  if (!found) {
    PlayerError = kErrorCardNotFound;
    return;
  }
  card->dspVersionText = DspVersion();
  card->dma16Channel = 0;
  std::string blaster = BlasterText();
  if (card->dspVersionText[0] == '4') {
    ReadSb16Resources(blaster);
    return;
  }
  if (card->dspVersionText[0] < '2') {
    PlayerError = kErrorDspVersion;
    return;
  }
  ReadBlasterResources(blaster);
}

}  // namespace zrv
