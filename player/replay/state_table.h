// The replay states a song has met at the rows it read, for finding where it starts to repeat: an
// open-addressed hash table of packed state keys that grows by doubling, so that a row costs a
// lookup and only a few rows in a song an allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zrv {

// Where a song that repeats for ever starts its cycle, and how long the cycle lasts.
struct SongCycle {
  bool found = false;
  uint64_t startFrame = 0;  // the output frame of the pass whose row tick starts it
  uint64_t frames = 0;      // whole passes of two frames: the tick clock repeats with the rows
  uint32_t rows = 0;
};

// What the table keeps of the first time a state was met.
struct StateSeen {
  uint64_t frame;
  uint32_t rowsRead;
  uint32_t jumpArrivals;
};

class ReplayStateTable {
 public:
  // Keys are never 0 (the mark of an empty slot).
  StateSeen* Find(uint64_t key);
  // Records a key not yet in the table.
  void Insert(uint64_t key, const StateSeen& seen);
  void Clear();

 private:
  struct Slot {
    uint64_t key;
    StateSeen seen;
  };
  size_t SlotOf(uint64_t key) const;
  void Grow();

  std::vector<Slot> slots_;
  size_t used_ = 0;
  int slotShift_ = 64;  // 64 less the bits of a slot number
};

// Numbers for states too wide for a key (the loops of every channel): the first state met is 1,
// each new one the next number.
class LoopStateIds {
 public:
  uint32_t IdOf(const std::string& state);
  void Clear() { ids_.clear(); }

 private:
  std::unordered_map<std::string, uint32_t> ids_;
};

}  // namespace zrv
