/*
 * Models the two ports on top of two queues, one for command answers and one for MIDI bytes.
 * MpuReceive fills the input queue, also for scheduled bytes that Fire finds due, and ReadPort
 * empties it once no answers are left. Receiving, reading and resetting each report the input
 * queue's change to the card through SoundBlasterIrqUpdate.
 */
#include "platform/mpu401.h"

#include <deque>
#include <map>

#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/soundblaster.h"

namespace platform {
namespace {

uint8_t ReadPort(uint16_t port) {
  if (port == mpu->port + 1) {
    bool empty = mpu->answers.empty() && mpu->input.empty();
    // Gives 0xBF when both queues are empty and 0x3F when something waits; the busy bit 0x40 is
    // clear in both.
    return uint8_t(0x3F | (empty ? kMpuStatusInputEmpty : 0));  // never busy
  }
  uint8_t byte = 0xFF;
  if (!mpu->answers.empty()) {
    byte = mpu->answers.front();
    mpu->answers.pop_front();
  } else if (!mpu->input.empty()) {
    byte = mpu->input.front();
    mpu->input.pop_front();
    // Called after the byte is removed, so MpuInputPending already tells whether more are waiting.
    SoundBlasterIrqUpdate(true);
  }
  return byte;
}

void WritePort(uint16_t port, uint8_t value) {
  if (port != mpu->port + 1) return;  // MIDI output goes nowhere
  // Reset works in both modes; it discards unread MIDI bytes and replaces older answers with a
  // single acknowledgement.
  if (value == kMpuCommandReset) {
    mpu->uart = false;
    mpu->input.clear();
    mpu->answers.assign(1, kMpuAcknowledge);
    SoundBlasterIrqUpdate();
  } else if (!mpu->uart) {
    if (value == kMpuCommandUart) mpu->uart = true;
    mpu->answers.push_back(kMpuAcknowledge);
  }  // in UART mode every command but reset is ignored
}

Nanos Next() { return mpu->scheduled.empty() ? kNever : mpu->scheduled.begin()->first; }

void Fire(Nanos now) {
  while (!mpu->scheduled.empty() && mpu->scheduled.begin()->first <= now) {
    uint8_t byte = mpu->scheduled.begin()->second;
    // The entry is removed before delivery, because MpuReceive calls on into the sound card's
    // code.
    mpu->scheduled.erase(mpu->scheduled.begin());
    MpuReceive(byte);
  }
}

}  // namespace

void Mpu401Reset(const Profile& profile) {
  *mpu = MpuState{};
  // With another card, present stays false and no ports are claimed, so MpuReceive drops what it
  // gets.
  if (profile.card != CardKind::Sb16) return;
  mpu->present = true;
  mpu->port = profile.mpu;
  ClaimPorts(mpu->port, 2, ReadPort, WritePort);
  AddEventSource({Next, Fire});
}

void MpuReceive(uint8_t byte) {
  // UART mode is tested on arrival, so a scheduled byte is judged by the mode at its due time. A
  // full queue keeps its old bytes and loses the new one.
  if (!mpu->present || !mpu->uart || mpu->input.size() >= kInputQueueBytes) return;
  mpu->input.push_back(byte);
  SoundBlasterIrqUpdate();
}

void MpuSchedule(Nanos at, uint8_t byte) {
  mpu->scheduled.emplace(at, byte);
  ClockScheduleChanged();
}
bool MpuInputPending() { return !mpu->input.empty(); }
bool MpuInUartMode() { return mpu->uart; }

}  // namespace platform
