#include "platform/vga.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace platform {
namespace {

void SetRgb(Dac& dac, int index, uint8_t r, uint8_t g, uint8_t b) {
  dac[index * 3] = r;
  dac[index * 3 + 1] = g;
  dac[index * 3 + 2] = b;
}

// The BIOS default colours: 16 EGA colours, 16 greys, then a 24-hue circle at three intensities
// and three saturations, then black.
Dac DefaultDac() {
  static constexpr uint8_t kEga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Hue circle from blue over magenta, red, yellow, green and cyan, as level indices (r, g, b).
  static constexpr uint8_t kHues[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  Dac dac{};
  for (int i = 0; i < 16; ++i) SetRgb(dac, i, kEga[i][0], kEga[i][1], kEga[i][2]);
  for (int i = 0; i < 16; ++i) SetRgb(dac, 16 + i, kGreys[i], kGreys[i], kGreys[i]);
  for (int group = 0; group < 9; ++group) {
    for (int h = 0; h < 24; ++h) {
      const uint8_t* v = kLevels[group];
      SetRgb(dac, 32 + group * 24 + h, v[kHues[h][0]], v[kHues[h][1]], v[kHues[h][2]]);
    }
  }
  return dac;
}

// Within a frame, from the start of the sync: 2 lines of sync, 35 of back porch, 400 shown, 12 of
// front porch. Bit 0 reports the vertical blank only; the horizontal blank within each line is not
// modelled, so the register changes only at these four moments, each a scheduled event.
constexpr Nanos kLineNanos = kRetraceNanos / 2;
constexpr Nanos kDisplayStart = 37 * kLineNanos;
constexpr Nanos kDisplayEnd = 437 * kLineNanos;

uint8_t InputStatus() {
  Nanos intoFrame = Now() - vga->frameStart;
  uint8_t status = 0;
  if (intoFrame < kRetraceNanos) status |= kStatusRetrace;
  if (intoFrame < kDisplayStart || intoFrame >= kDisplayEnd) status |= kStatusDisplayOff;
  return status;
}

uint8_t ReadPort(uint16_t port) {
  switch (port) {
    case kInputStatus1: return InputStatus();
    case kDacData: {
      uint8_t value = vga->dac[vga->readIndex * 3 + vga->readComponent];
      if (++vga->readComponent == 3) {
        vga->readComponent = 0;
        ++vga->readIndex;
      }
      return value;
    }
    case kDacWriteIndex: return vga->writeIndex;
    default: return 0xFF;
  }
}

void WritePort(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacReadIndex:
      vga->readIndex = value;
      vga->readComponent = 0;
      break;
    case kDacWriteIndex:
      vga->writeIndex = value;
      vga->writeComponent = 0;
      break;
    case kDacData:
      vga->dac[vga->writeIndex * 3 + vga->writeComponent] = value & 0x3F;  // six bits per component
      if (++vga->writeComponent == 3) {
        vga->writeComponent = 0;
        ++vga->writeIndex;
      }
      break;
    default: break;
  }
}

// The next change of the status register: the end of the sync, the start or end of the shown
// lines, or the next frame's sync.
Nanos Next() {
  for (Nanos at : {vga->frameStart + kRetraceNanos, vga->frameStart + kDisplayStart, vga->frameStart + kDisplayEnd}) {
    if (at > vga->lastTransition) return at;
  }
  return vga->nextFrameStart;
}

void Fire(Nanos now) {
  for (Nanos next = Next(); next <= now; next = Next()) {
    vga->lastTransition = next;
    if (next != vga->nextFrameStart) continue;
    ++vga->frames;
    vga->frameStart = vga->nextFrameStart;
    vga->nextFrameStart = FrameStart(vga->frames + 1);
    for (const RetraceListenerEntry& e : vga->listeners) e.listener(e.user, vga->frameStart);
  }
}

}  // namespace

void VgaReset() {
  *vga = VgaState{};
  vga->dac = DefaultDac();
  ClaimPorts(kDacReadIndex, 3, ReadPort, WritePort);
  ClaimPorts(kInputStatus1, 1, ReadPort, nullptr, PortTiming::ChangesAtEvents);
  AddEventSource({Next, Fire});
}

void VgaSetMode(uint8_t mode) {
  vga->mode = mode;
  vga->dac = DefaultDac();
  if (mode == kGraphicsMode) {
    std::memset(RealPtr(kVideoMemory), 0, 0x10000);
  } else {
    for (uint32_t i = 0; i < 0x8000; i += 2) {  // blanks in light grey on black
      RealPtr(kTextMemory)[i] = ' ';
      RealPtr(kTextMemory)[i + 1] = 0x07;
    }
  }
}

uint8_t VgaMode() { return vga->mode; }
const Dac& VgaDac() { return vga->dac; }
uint64_t VgaFrameNumber() { return vga->frames; }
void AddRetraceListener(RetraceListener listener, void* user) { vga->listeners.push_back({listener, user}); }

}  // namespace platform
