// The two 8237 DMA controllers of an AT: channels 0..3 move bytes (ports 0x00..0x0F), channels
// 4..7 move words (ports 0xC0..0xDE, channel 4 is the cascade), each with its page register.
// Devices take their data from memory through DmaReadUnits or DmaReadBytes, a run of DREQ/DACK
// cycles at a time.
#pragma once

#include <cstdint>

#include "platform/bound.h"

namespace platform {

constexpr uint16_t kDma8Command = 0x08;
constexpr uint16_t kDma8Mask = 0x0A;
constexpr uint16_t kDma8Mode = 0x0B;
constexpr uint16_t kDma8FlipFlop = 0x0C;
constexpr uint16_t kDma16Command = 0xD0;
constexpr uint16_t kDma16Mask = 0xD4;
constexpr uint16_t kDma16Mode = 0xD6;
constexpr uint16_t kDma16FlipFlop = 0xD8;

constexpr uint8_t kDmaModeAutoInit = 0x10;
constexpr uint8_t kDmaModeDecrement = 0x20;
constexpr uint8_t kDmaModeTransferMask = 0x0C;
constexpr uint8_t kDmaModeRead = 0x08;  // memory to device

// The page register of each channel (0x8F for the cascade channel 4 is never used for transfers).
constexpr uint16_t kDmaPagePort[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

struct DmaChannelView {
  uint8_t mode;
  bool masked;
  uint16_t baseAddress, baseCount;        // as programmed (a word address on channels 5..7)
  uint16_t currentAddress, currentCount;  // where the next transfer goes, units left minus one
  uint8_t page;
  uint32_t physical;  // the memory address of the next unit
};

void DmaReset();

// Transfer cycles for a device on channel 0..7, up to count of them: the next bytes (channels
// 0..3) or words (5..7) from memory, with the address and count stepped. Returns how many gave a
// unit: none when the channel is masked or not set to read memory, and the device must wait. When
// the count runs out the channel's terminal count is flagged; an auto-initialised channel then
// starts again from its base values, any other one is masked and gives nothing more.
uint32_t DmaReadUnits(uint8_t channel, uint16_t* units, uint32_t count);
// The same cycles, each unit stored as the bytes it is in memory (a word low byte first), count or
// 2 * count bytes at most: a device that takes the data as it lies gets it without a conversion,
// as a plain copy where a run goes upwards through installed memory.
uint32_t DmaReadBytes(uint8_t channel, uint8_t* bytes, uint32_t count);

DmaChannelView DmaChannel(uint8_t channel);

struct Channel {
  uint8_t mode = 0;
  bool masked = true;
  uint16_t baseAddress = 0, baseCount = 0;
  uint16_t currentAddress = 0, currentCount = 0;
  uint8_t page = 0;
};

struct Controller {
  Channel channels[4];
  bool highByte = false;  // the byte pointer flip-flop: the next address/count byte is the high one
  uint8_t command = 0;
  uint8_t terminalCounts = 0;  // status bits 0..3, cleared when the status is read
};

struct DmaState {
  Controller controllers[2];  // bytes (channels 0..3), words (channels 4..7)
};
inline constexpr InMachine<DmaState, [](auto& m) -> auto& { return m.dma; }> dma{};

}  // namespace platform
