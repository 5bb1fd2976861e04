#include "platform/dma.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace platform {

static_assert(std::endian::native == std::endian::little, "a word's bytes lie in memory as the host keeps them");

namespace {

constexpr uint16_t kDma8First = 0x00;
constexpr uint16_t kDma16First = 0xC0;
constexpr uint16_t kPageFirst = 0x81;
constexpr uint16_t kPageCount = 0x0F;

// Controller registers after the four address/count pairs, by index 8..15.
enum Register : uint8_t {
  kCommandStatus = 8, kRequest, kSingleMask, kMode, kClearFlipFlop, kMasterClear, kClearMasks, kAllMasks
};

Channel& ChannelAt(uint8_t channel) { return dma->controllers[channel >> 2].channels[channel & 3]; }

// Index 0..15 of a controller register from its port: consecutive ports on the first controller,
// even ports on the second.
uint8_t RegisterIndex(uint16_t port) {
  return port < kDma16First ? uint8_t(port - kDma8First) : uint8_t((port - kDma16First) >> 1);
}

Controller& ControllerAt(uint16_t port) { return dma->controllers[port < kDma16First ? 0 : 1]; }

uint8_t FlipFlopByte(Controller& c, uint16_t value) {
  uint8_t byte = c.highByte ? uint8_t(value >> 8) : uint8_t(value);
  c.highByte = !c.highByte;
  return byte;
}

void FlipFlopWrite(Controller& c, uint16_t& base, uint16_t& current, uint8_t value) {
  base = c.highByte ? uint16_t((base & 0x00FF) | value << 8) : uint16_t((base & 0xFF00) | value);
  current = base;
  c.highByte = !c.highByte;
}

uint8_t ReadController(uint16_t port) {
  Controller& c = ControllerAt(port);
  uint8_t reg = RegisterIndex(port);
  if (reg < 8) {
    Channel& ch = c.channels[reg >> 1];
    return FlipFlopByte(c, (reg & 1) ? ch.currentCount : ch.currentAddress);
  }
  if (reg == kCommandStatus) {
    uint8_t status = c.terminalCounts;
    c.terminalCounts = 0;
    return status;
  }
  if (reg == kAllMasks) {
    uint8_t masks = 0xF0;
    for (int i = 0; i < 4; ++i) masks |= uint8_t(c.channels[i].masked << i);
    return masks;
  }
  return 0xFF;
}

void WriteController(uint16_t port, uint8_t value) {
  Controller& c = ControllerAt(port);
  uint8_t reg = RegisterIndex(port);
  if (reg < 8) {
    Channel& ch = c.channels[reg >> 1];
    if (reg & 1) FlipFlopWrite(c, ch.baseCount, ch.currentCount, value);
    else FlipFlopWrite(c, ch.baseAddress, ch.currentAddress, value);
    return;
  }
  switch (reg) {
    case kCommandStatus: c.command = value; break;
    case kSingleMask: c.channels[value & 3].masked = value & 4; break;
    case kMode: c.channels[value & 3].mode = value & 0xFC; break;
    case kClearFlipFlop: c.highByte = false; break;
    case kMasterClear: {
      Controller cleared;
      for (int i = 0; i < 4; ++i) cleared.channels[i].page = c.channels[i].page;  // pages are outside the chip
      c = cleared;
      break;
    }
    case kClearMasks:
      for (Channel& ch : c.channels) ch.masked = false;
      break;
    case kAllMasks:
      for (int i = 0; i < 4; ++i) c.channels[i].masked = value & (1 << i);
      break;
    default: break;  // software requests start nothing here: only devices drive transfers
  }
}

int PageChannel(uint16_t port) {
  for (int ch = 0; ch < 8; ++ch) {
    if (kDmaPagePort[ch] == port) return ch;
  }
  return -1;
}

uint8_t ReadPage(uint16_t port) {
  int ch = PageChannel(port);
  return ch < 0 ? 0xFF : ChannelAt(uint8_t(ch)).page;
}

void WritePage(uint16_t port, uint8_t value) {
  int ch = PageChannel(port);
  if (ch >= 0) ChannelAt(uint8_t(ch)).page = value;
}

// The 16-bit controller shifts its word address left by one and ignores bit 0 of the page, so
// both kinds of channel wrap inside their page (64 KiB or 128 KiB) rather than crossing it.
uint32_t Physical(uint8_t channel, const Channel& ch) {
  if (channel < 4) return uint32_t(ch.page) << 16 | ch.currentAddress;
  return uint32_t(ch.page & 0xFE) << 16 | uint32_t(ch.currentAddress) << 1;
}

uint8_t MemoryByte(uint32_t address) {
  return address < memory->bytes.size() ? memory->bytes[address] : 0xFF;  // nothing decodes it: open bus
}

// The bytes of a run of units from address on, upwards or downwards in memory; each unit's bytes
// are in address order, a word's low byte first.
void CopyRun(uint32_t address, uint32_t width, bool down, uint8_t* to, uint32_t run) {
  const uint32_t lowest = down ? address - (run - 1) * width : address;
  if (lowest + run * width > memory->bytes.size()) {  // a run that leaves installed memory
    for (uint32_t i = 0; i < run; ++i, address += down ? -width : width) {
      for (uint32_t b = 0; b < width; ++b) *to++ = MemoryByte(address + b);
    }
    return;
  }
  const uint8_t* from = memory->bytes.data() + address;
  if (!down) {
    std::memcpy(to, from, run * width);
    return;
  }
  for (uint32_t i = 0; i < run; ++i, to += width, from -= width) std::memcpy(to, from, width);
}

}  // namespace

void DmaReset() {
  *dma = DmaState{};
  ClaimPorts(kDma8First, 16, ReadController, WriteController);
  for (uint16_t reg = 0; reg < 16; ++reg) {
    ClaimPorts(uint16_t(kDma16First + 2 * reg), 1, ReadController, WriteController);
  }
  ClaimPorts(kPageFirst, kPageCount, ReadPage, WritePage);
}

uint32_t DmaReadBytes(uint8_t channel, uint8_t* bytes, uint32_t count) {
  if (channel >= 8 || channel == 4) return 0;
  Controller& c = dma->controllers[channel >> 2];
  Channel& ch = c.channels[channel & 3];
  if (ch.masked || (ch.mode & kDmaModeTransferMask) != kDmaModeRead || (c.command & 0x04)) return 0;
  const bool down = ch.mode & kDmaModeDecrement;
  const uint32_t width = channel >= 4 ? 2 : 1;
  for (uint32_t done = 0; done < count;) {
    // A run of cycles in which the address does not wrap and the count ends at its last at most.
    uint32_t run = std::min({count - done, uint32_t(ch.currentCount) + 1,
                             down ? uint32_t(ch.currentAddress) + 1 : 0x10000u - ch.currentAddress});
    CopyRun(Physical(channel, ch), width, down, bytes + done * width, run);
    done += run;
    ch.currentAddress = uint16_t(down ? ch.currentAddress - run : ch.currentAddress + run);
    ch.currentCount = uint16_t(ch.currentCount - run);
    if (ch.currentCount != 0xFFFF) continue;
    c.terminalCounts |= uint8_t(1 << (channel & 3));  // the count has wrapped from 0 to 0xFFFF
    if (!(ch.mode & kDmaModeAutoInit)) {
      ch.masked = true;
      return done;
    }
    ch.currentAddress = ch.baseAddress;
    ch.currentCount = ch.baseCount;
  }
  return count;
}

uint32_t DmaReadUnits(uint8_t channel, uint16_t* units, uint32_t count) {
  if (channel >= 4) return DmaReadBytes(channel, reinterpret_cast<uint8_t*>(units), count);  // bytes as words
  uint8_t bytes[256];  // byte units are widened a piece at a time
  for (uint32_t done = 0; done < count;) {
    const uint32_t asked = std::min<uint32_t>(count - done, sizeof bytes);
    const uint32_t got = DmaReadBytes(channel, bytes, asked);
    std::copy(bytes, bytes + got, units + done);
    done += got;
    if (got < asked) return done;
  }
  return count;
}

DmaChannelView DmaChannel(uint8_t channel) {
  const Channel& ch = ChannelAt(channel & 7);
  return {ch.mode, ch.masked, ch.baseAddress, ch.baseCount, ch.currentAddress, ch.currentCount, ch.page,
          Physical(channel & 7, ch)};
}

}  // namespace platform
