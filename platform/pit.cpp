/*
 * Models the timer by arithmetic on virtual time, without ticking. Port writes choose the access
 * mode and load a divisor, which restarts the count at the present moment. From that start, the
 * event source derives when the next IRQ 0 is due and reads derive the current count. A control
 * word other than a latch stops both until a divisor follows.
 */
#include "platform/pit.h"

#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/ports.h"

namespace platform {
namespace {

// Each event is computed from start, not from the one before, so rounding to nanoseconds does not
// accumulate.
Nanos EventTime(uint64_t k) {
  return pit->start + Nanos(MulDiv(k * pit->divisor, 3 * kNanosPerSecond, kPitClockTimes3Hz));
}

Nanos Next() { return pit->counting ? EventTime(pit->periods + 1) : kNever; }

void Fire(Nanos now) {
  // A late call catches up, raising once for each period that has passed.
  while (pit->counting && EventTime(pit->periods + 1) <= now) {
    ++pit->periods;
    PicRaise(0);
  }
}

void Load(uint16_t count) {
  pit->divisor = count == 0 ? 65536 : count;
  pit->counting = true;
  pit->start = Now();
  pit->periods = 0;
}

// Counts down from divisor to 1: divisor 1000 with 2300 clocks elapsed gives 1000 - 300 = 700. A
// full 65536 reads as 0.
uint16_t CurrentCount() {
  if (!pit->counting) return uint16_t(pit->divisor);
  uint64_t elapsed = MulDiv(uint64_t(Now() - pit->start), kPitClockTimes3Hz, 3 * kNanosPerSecond);
  return uint16_t(pit->divisor - uint32_t(elapsed % pit->divisor));
}

uint8_t ReadData(uint16_t port) {
  if (port != kPitChannel0) return 0xFF;
  uint16_t value = pit->latched ? pit->latch : CurrentCount();
  if (pit->access != 3) {
    pit->latched = false;
    return pit->access == 2 ? uint8_t(value >> 8) : uint8_t(value);
  }
  uint8_t byte = pit->readHigh ? uint8_t(value >> 8) : uint8_t(value);
  pit->readHigh = !pit->readHigh;
  if (!pit->readHigh) pit->latched = false;  // a latch holds until both bytes are read
  return byte;
}

void WriteData(uint16_t port, uint8_t value) {
  if (port != kPitChannel0) return;
  switch (pit->access) {
    case 1: Load(value); break;
    case 2: Load(uint16_t(value << 8)); break;
    default:
      if (!pit->expectHigh) {
        pit->pending = value;
        pit->expectHigh = true;
      } else {
        // The old count stays until this second byte: 0x34 then 0x12 loads 0x1234.
        pit->expectHigh = false;
        Load(uint16_t(pit->pending | value << 8));
      }
  }
}

void WriteCommand(uint16_t, uint8_t value) {
  if ((value >> 6) != 0) return;  // only channel 0 drives anything here
  uint8_t access = (value >> 4) & 3;
  if (access == 0) {
    pit->latch = CurrentCount();
    pit->latched = true;
    pit->readHigh = false;
    return;
  }
  pit->access = access;
  pit->mode = (value >> 1) & 7;
  pit->expectHigh = false;
  pit->readHigh = false;
  pit->counting = false;  // a new control word stops the count until the divisor arrives
}

}  // namespace

void PitReset() {
  *pit = PitState{};
  // This takes 0x41 and 0x42 too, which read 0xFF and ignore writes.
  ClaimPorts(kPitChannel0, 3, ReadData, WriteData);
  ClaimPorts(kPitCommand, 1, nullptr, WriteCommand);
  AddEventSource({Next, Fire});
}

PitChannelView PitChannel0() { return {pit->mode, pit->divisor, pit->counting}; }

Nanos PitPeriod(uint32_t divisor) {
  return Nanos(MulDiv(divisor, 3 * kNanosPerSecond, kPitClockTimes3Hz));
}

}  // namespace platform
