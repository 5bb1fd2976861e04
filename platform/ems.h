// The virtual expanded-memory board and its driver: INT 67h with the "EMMXXXX0" device name, 16 KiB
// logical pages kept in the board's own storage, and a page frame at E000:0000 of four slots into
// which mapping copies pages in and out, so the frame shows a page only while it is mapped.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/memory.h"
#include <vector>

namespace platform {

constexpr uint8_t kEmsVector = 0x67;
constexpr uint32_t kEmsPageBytes = 16384;
constexpr uint8_t kEmsFrameSlots = 4;
constexpr uint16_t kEmsHandles = 64;  // handle 0 belongs to the system
constexpr uint16_t kEmsDeviceNameOffset = 10;  // in the segment of the INT 67h vector
constexpr char kEmsDeviceName[9] = "EMMXXXX0";

// Status codes the driver returns in AH.
constexpr uint8_t kEmsOk = 0x00;
constexpr uint8_t kEmsInvalidHandle = 0x83;
constexpr uint8_t kEmsUnknownFunction = 0x84;
constexpr uint8_t kEmsNoHandles = 0x85;
constexpr uint8_t kEmsNotEnoughPagesTotal = 0x87;
constexpr uint8_t kEmsNotEnoughPagesFree = 0x88;
constexpr uint8_t kEmsZeroPages = 0x89;
constexpr uint8_t kEmsLogicalPageRange = 0x8A;
constexpr uint8_t kEmsPhysicalPageRange = 0x8B;

// Installs the driver for a board of emsBytes (whole pages); 0 = no board, the vector stays empty.
void EmsReset(uint32_t emsBytes);

constexpr int32_t kUnmapped = -1;
constexpr uint8_t kMapSaveBytes = 2 * 2 * kEmsFrameSlots;  // handle and page per slot

struct EmsHandle {
  bool allocated = false;
  std::vector<uint32_t> pages;  // storage page of each logical page
};

struct EmsBoard {
  ZeroedBytes storage;              // the board's pages
  std::vector<bool> pageUsed;
  std::vector<EmsHandle> handles;
  int32_t slotPage[kEmsFrameSlots] = {kUnmapped, kUnmapped, kUnmapped, kUnmapped};
};
inline constexpr InMachine<EmsBoard, [](auto& m) -> auto& { return m.ems; }> ems{};

}  // namespace platform
