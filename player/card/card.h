// The Sound Blaster driver: finds the card and reads its resources, installs the sound interrupt,
// allocates and programs the auto-initialised DMA buffer, sets the rate and starts and stops the
// output on the three DSP families, and switches the MPU-401 in and out of UART mode.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bound.h"
#include "platform/cpu.h"
#include "platform/memory.h"

namespace zrv {

// Ports relative to the base.
constexpr uint16_t kMixerIndexPort = 0x04;
constexpr uint16_t kMixerDataPort = 0x05;
constexpr uint16_t kDspResetPort = 0x06;
constexpr uint16_t kDspReadPort = 0x0A;
constexpr uint16_t kDspWritePort = 0x0C;
constexpr uint16_t kDspStatusPort = 0x0E;  // reading it also acknowledges an 8-bit interrupt
constexpr uint16_t kDspAck16Port = 0x0F;

constexpr uint16_t kProbePorts[5] = {0x220, 0x240, 0x210, 0x230, 0x200};
constexpr uint32_t kProPlainStereoLimit = 21740;  // the fastest 8-bit stereo of a DSP before 4
constexpr uint16_t kMpuPrimary = 0x330;
constexpr uint16_t kMpuSecondary = 0x300;

constexpr int16_t kErrorBlasterInvalid = 10;
constexpr int16_t kErrorCardNotFound = 11;
constexpr int16_t kErrorIrqLine = 12;
constexpr int16_t kErrorDspVersion = 13;
constexpr int16_t kErrorBlasterMissing = 14;

// Polls of a status port (1 µs each) before a DSP wait gives up: a DSP answers within about
// 100 µs, so 10 ms means it never will.
constexpr int kDspPollLimit = 10'000;
constexpr int kMpuPollLimit = 10'000;
constexpr int kMpuAttempts = 100;

enum class CardFamily : uint8_t { Sb2, SbPro, Sb16 };  // DSP major version 2, 3 (and above 4), 4

struct CardDriver {
  uint16_t cardBase = 0;
  std::string dspVersionText;  // at most 4 characters, "4.05"
  uint8_t irqLine = 0;
  uint8_t dma8Channel = 0;
  uint8_t dma16Channel = 0;  // 5..7, or 0 when the card has none
  uint16_t mpuPort = 0;
  uint16_t ackPort = 0;
  uint8_t statusRegisterPresent = 0;
  uint8_t exitCommand = 0;
  platform::FarPtr savedVector{};
  uint8_t mpuAcknowledged = 0;
  uint16_t halfBytes = 0;  // H of the buffer allocated by the last load
  uint32_t playedRate = 0;  // frames per second the card really plays at the rate last set
};
inline constexpr platform::InCardDriver<CardDriver, [](auto& s) -> auto& { return s.card; }> card{};

void CardReset();  // every field back to its program-start value

CardFamily Family();

void DspWrite(uint8_t value);
uint8_t DspRead();  // 0 when the DSP never offers a byte
void DspReset();
std::string DspVersion();

// Finds the card, its version and resources (PlayerError 10 to 14).
void DetectCard();

void InstallInterrupt(uint8_t irq, platform::InterruptHandler handler);
void RemoveInterrupt(uint8_t irq);
void SendEndOfInterrupt(uint8_t irq);

// outputMode as OutputMode: 0 8-bit stereo, 1 16-bit stereo, 2 8-bit mono, 3 16-bit mono.
void SetOutputForm(uint8_t outputMode);
// Programs the card for rate Hz and returns the rate it really plays (the mixing rate); limited
// tells that 8-bit stereo on a DSP before 4 was lowered to kProPlainStereoLimit.
uint32_t SetRate(uint32_t rate, uint8_t outputMode, bool& limited);

// The 8237 channel for auto-initialised reads, and the block it reads: false, programming nothing,
// when the block crosses a DMA page.
void SetDmaChannelMode(uint8_t channel);
bool ProgramDmaBlock(uint8_t channel, uint32_t linear, uint32_t bytes);
// Before DSP 4: the bytes between two interrupts.
void SetDspBlockLength(uint16_t bytes);

void StartOutput(uint8_t outputMode);
void StopOutput();

void MpuUartMode();
void MpuReset();

}  // namespace zrv
