// The two 8259 interrupt controllers, master at 0x20/0x21 (vectors 08h..0Fh after the BIOS set-up)
// and slave at 0xA0/0xA1 (vectors 70h..77h) cascaded on IRQ 2: edge-triggered requests that are
// remembered once, masks, fixed priorities and end-of-interrupt commands.
#pragma once

#include <cstdint>

#include "platform/bound.h"

namespace platform {

constexpr uint16_t kPicMasterCommand = 0x20;
constexpr uint16_t kPicMasterData = 0x21;
constexpr uint16_t kPicSlaveCommand = 0xA0;
constexpr uint16_t kPicSlaveData = 0xA1;
constexpr uint8_t kPicNonSpecificEoi = 0x20;
constexpr uint8_t kPicSpecificEoi = 0x60;  // plus the level

void PicReset();
void PicRaise(uint8_t irq);  // a rising edge on IRQ line 0..15; lost if one is already pending
// Takes the highest-priority request that the masks and the levels in service let through and
// returns its vector, or -1.
int PicAcknowledge();
uint16_t PicInService();  // IRQ lines in service, bit n for line n
uint16_t PicPending();

struct Chip {
  uint8_t irr = 0;  // requests
  uint8_t isr = 0;  // in service
  uint8_t imr = 0;  // masked lines
  uint8_t vectorBase = 0;
  uint8_t initStep = 0;  // 0 = not initialising, else the ICW expected next
  bool needIcw4 = false;
  bool readIsr = false;
};

struct PicState {
  Chip master, slave;
};
inline constexpr InMachine<PicState, [](auto& m) -> auto& { return m.pic; }> pic{};

}  // namespace platform
