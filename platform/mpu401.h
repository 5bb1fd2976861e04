// The MPU-401 MIDI interface of a Sound Blaster 16 at its profile's port: the data port and the
// status/command port above it. After the UART-mode command, bytes from the MIDI cable wait in the
// input queue and raise the card's IRQ, once for each byte; command answers are only polled.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include <map>
#include <deque>

namespace platform {

constexpr uint8_t kMpuStatusOutputBusy = 0x40;  // set: no command or data may be written
constexpr uint8_t kMpuStatusInputEmpty = 0x80;  // set: nothing to read
constexpr uint8_t kMpuCommandUart = 0x3F;
constexpr uint8_t kMpuCommandReset = 0xFF;
constexpr uint8_t kMpuAcknowledge = 0xFE;

void Mpu401Reset(const Profile& profile);

// A byte arriving from the MIDI cable now (a host's input) or at a virtual time (files, tests).
// Outside UART mode the interface drops it.
void MpuReceive(uint8_t byte);
void MpuSchedule(Nanos at, uint8_t byte);

bool MpuInputPending();  // received MIDI bytes wait to be read
bool MpuInUartMode();

constexpr size_t kInputQueueBytes = 256;  // what arrives while nobody reads is dropped beyond this

struct MpuState {
  bool present = false;
  uint16_t port = 0;
  bool uart = false;
  std::deque<uint8_t> answers;  // acknowledgements of commands
  std::deque<uint8_t> input;    // bytes from the cable
  std::multimap<Nanos, uint8_t> scheduled;
};
inline constexpr InMachine<MpuState, [](auto& m) -> auto& { return m.mpu; }> mpu{};

}  // namespace platform
