/*
 * Holds the one buffer behind real-mode and linear addresses. Far-pointer accesses need no range
 * check, since the highest, FFFF:FFFF, is linear 0x10FFEF and lies inside the real-mode part;
 * LinearPtr checks its range and throws MemoryFault. MemoryReset must run before any access.
 */
#include "platform/memory.h"

#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/spare_blocks.h"

namespace platform {

ZeroedBytes::ZeroedBytes(size_t size) : bytes_(static_cast<uint8_t*>(TakeBlock(size, true))), size_(size) {}

ZeroedBytes::ZeroedBytes(const ZeroedBytes& other)
    : bytes_(static_cast<uint8_t*>(TakeBlock(other.size_, false))), size_(other.size_) {
  // An empty object may hold a null pointer, which memcpy must not be given even for 0 bytes.
  if (size_) std::memcpy(bytes_, other.bytes_, size_);
}

ZeroedBytes& ZeroedBytes::operator=(const ZeroedBytes& other) {
  // The copy is made first and then swapped in by the move assignment, so a failure while copying
  // leaves this object unchanged, and the temporary gives up the old block.
  if (this != &other) *this = ZeroedBytes(other);
  return *this;
}

ZeroedBytes::~ZeroedBytes() { KeepBlock(bytes_, size_); }

void MemoryReset(uint32_t extendedBytes) {
  memory->bytes = ZeroedBytes(kRealMemoryBytes + extendedBytes);
  memory->flatAccess = false;
}

// Word and dword accesses at an offset near 0xFFFF wrap inside the segment, as on the processor.
uint8_t PeekB(FarPtr p) { return *RealPtr(p); }
// Low byte first; at offset 0xFFFF the high byte comes from offset 0 of the same segment.
uint16_t PeekW(FarPtr p) { return uint16_t(PeekB(p) | PeekB(Offset(p, 1)) << 8); }
uint32_t PeekD(FarPtr p) { return PeekW(p) | uint32_t(PeekW(Offset(p, 2))) << 16; }
void PokeB(FarPtr p, uint8_t v) { *RealPtr(p) = v; }
void PokeW(FarPtr p, uint16_t v) {
  PokeB(p, uint8_t(v));
  PokeB(Offset(p, 1), uint8_t(v >> 8));
}
void PokeD(FarPtr p, uint32_t v) {
  PokeW(p, uint16_t(v));
  PokeW(Offset(p, 2), uint16_t(v >> 16));
}

uint8_t* LinearPtr(uint32_t address, uint32_t count) {
  // The sum is 64 bits wide, so address 0xFFFFFFFF with count 2 cannot wrap to a small, reachable
  // end.
  uint64_t end = uint64_t(address) + count;
  bool reachable = end <= kRealMemoryBytes || (memory->flatAccess && end <= memory->bytes.size());
  if (!reachable) {
    throw MemoryFault("memory access at linear address " + std::to_string(address) + " (+" +
                      std::to_string(count) + ")" + (memory->flatAccess ? " beyond installed memory"
                                                                       : " without flat segments"));
  }
  return memory->bytes.data() + address;
}

void EnableFlatAccess() { memory->flatAccess = true; }

}  // namespace platform
