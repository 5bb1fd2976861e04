// The virtual XMS driver: the multiplex interrupt 2Fh answers 4300h (installed) and 4310h (entry
// point), and the far entry serves functions 05h, 08h, 09h, 0Ah, 0Ch and 0Dh over the extended
// memory above 1 MiB + 64 KiB, handed out in KB blocks.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/memory.h"
#include <vector>

namespace platform {

constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint16_t kXmsHandles = 32;
constexpr uint32_t kXmsBase = kRealMemoryBytes;  // first byte of extended memory the driver manages

// Error codes the driver returns in BL when AX = 0.
constexpr uint8_t kXmsNotImplemented = 0x80;
constexpr uint8_t kXmsNoMemory = 0xA0;
constexpr uint8_t kXmsNoHandles = 0xA1;
constexpr uint8_t kXmsInvalidHandle = 0xA2;
constexpr uint8_t kXmsNotLocked = 0xAA;
constexpr uint8_t kXmsLocked = 0xAB;

// Installs INT 2Fh; the XMS functions answer only when xmsBytes is not 0.
void XmsReset(uint32_t xmsBytes);

constexpr uint32_t kKb = 1024;

struct XmsBlock {
  bool allocated = false;
  uint32_t start = 0;  // linear address
  uint32_t kb = 0;
  uint16_t locks = 0;
};

struct XmsDriver {
  bool present = false;
  uint32_t totalKb = 0;
  std::vector<XmsBlock> blocks;  // index = handle - 1
};
inline constexpr InMachine<XmsDriver, [](auto& m) -> auto& { return m.xms; }> xms{};

}  // namespace platform
