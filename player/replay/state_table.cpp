#include "player/replay/state_table.h"

#include <algorithm>
#include <bit>

namespace zrv {

namespace {
constexpr size_t kFirstSlots = 1024;
constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15;
}  // namespace

// The first slot of the key's probe sequence, or the slot that holds it. The product's top bits
// depend on every bit of the key, also on the position kept in the high bits above a loop number.
size_t ReplayStateTable::SlotOf(uint64_t key) const {
  const size_t mask = slots_.size() - 1;
  size_t i = size_t((key * kGoldenRatio) >> slotShift_);
  while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & mask;
  return i;
}

StateSeen* ReplayStateTable::Find(uint64_t key) {
  if (slots_.empty()) return nullptr;
  Slot& s = slots_[SlotOf(key)];
  return s.key == key ? &s.seen : nullptr;
}

void ReplayStateTable::Insert(uint64_t key, const StateSeen& seen) {
  if (2 * (used_ + 1) > slots_.size()) Grow();
  slots_[SlotOf(key)] = {key, seen};
  ++used_;
}

void ReplayStateTable::Clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  used_ = 0;
}

// Kept at most half full, so that a probe ends soon at an empty slot.
void ReplayStateTable::Grow() {
  std::vector<Slot> old(std::max(kFirstSlots, 2 * slots_.size()));
  old.swap(slots_);
  slotShift_ = 64 - std::bit_width(slots_.size() - 1);
  for (const Slot& s : old) {
    if (s.key != 0) slots_[SlotOf(s.key)] = s;
  }
}

uint32_t LoopStateIds::IdOf(const std::string& state) {
  return ids_.try_emplace(state, uint32_t(ids_.size() + 1)).first->second;
}

}  // namespace zrv
