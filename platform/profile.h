// The machine profile: one value that says which virtual PC the programs run on (card, its
// resources, extended and expanded memory, the processor mode and the size of the heap).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class CardKind : uint8_t { Sb16, SbPro, Sb2, None };

struct Profile {
  CardKind card = CardKind::Sb16;
  uint16_t base = 0x220;
  uint8_t irq = 5;
  uint8_t dma = 1;
  uint8_t hdma = 5;
  uint16_t mpu = 0x330;
  uint32_t xmsBytes = 16u << 20;  // 0 = no XMS driver
  uint32_t emsBytes = 0;          // 0 = no EMS driver
  bool v86 = false;               // the processor runs in virtual-8086 mode (a memory manager is loaded)
  uint32_t heapBytes = 560u << 10;
  // A Sound Blaster 16 that also plays any rate up to kMaxAnyRate exactly: the default machine of
  // the library, whose caller asks for a rate rather than for a card. No profile text sets it.
  bool anyRate = false;
};

constexpr uint32_t kMaxAnyRate = 192000;
constexpr uint32_t kMaxHeapBytes = 576u << 10;  // conventional memory from 1000:0000 up to A000:0000
constexpr uint32_t kMaxExtendedBytes = 64u << 20;

// Parses "key=value,key=value" over the defaults. On failure returns nothing and fills error with
// a one-line reason naming the offending pair.
std::optional<Profile> ParseProfile(const std::string& text, std::string& error);

// The BLASTER value a DOS machine of the time would have set at boot for this card ("" for none).
std::string DefaultBlaster(const Profile& profile);

}  // namespace platform
