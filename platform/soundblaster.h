// The Sound Blaster at its profile's base port: the DSP (reset, version, rates, 8-bit high-speed and
// 16-bit auto-initialised output read through the DMA controller, interrupt acknowledge), the mixer
// registers the driver uses, and the IRQ it raises at each block end. DSP 4.05 (Sound Blaster 16),
// 3.02 (Pro) or 2.01 by profile; with card=none nothing answers at the card's ports.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include <vector>
#include <deque>
#include <array>
#include <memory>
#include <new>
#include <utility>

namespace platform {

constexpr uint16_t kSbMixerIndex = 0x04;  // offsets from the base port
constexpr uint16_t kSbMixerData = 0x05;
constexpr uint16_t kSbReset = 0x06;
constexpr uint16_t kSbReadData = 0x0A;
constexpr uint16_t kSbWrite = 0x0C;
constexpr uint16_t kSbReadStatus = 0x0E;
constexpr uint16_t kSbAck16 = 0x0F;

constexpr uint8_t kSbResetAnswer = 0xAA;
constexpr uint8_t kSbMixerOutput = 0x0E;     // Pro: bit 1 stereo, bit 5 output filter off
constexpr uint8_t kSbMixerIrqSelect = 0x80;  // 16: bit 0..3 = IRQ 2, 5, 7, 10
constexpr uint8_t kSbMixerDmaSelect = 0x81;  // 16: bit 0, 1, 3 = DMA 0, 1, 3; bit 5, 6, 7 = DMA 5, 6, 7
constexpr uint8_t kSbMixerIrqStatus = 0x82;  // 16: which source raised the IRQ
constexpr uint8_t kSbStatus8Bit = 0x01;
constexpr uint8_t kSbStatus16Bit = 0x02;
constexpr uint8_t kSbStatusMpu = 0x04;

// Every frame the card plays, as 16-bit signed stereo (left, right) at the rate it plays them,
// handed to the sink's owner (user).
using SoundSink = void (*)(void* user, const int16_t* frames, uint32_t count, uint32_t rate);
struct SoundSinkEntry {
  SoundSink sink;
  void* user;
  bool operator==(const SoundSinkEntry&) const = default;
};

// How soon a sink wants the frames played: a live listener in small batches, one that reads them
// only when it asks (by flushing) at the ends of the card's blocks, so that no batch costs an event.
enum class SinkPace : uint8_t { Live, Blocks };

void SoundBlasterReset(const Profile& profile);
// Plays rate frames per second on a Sound Blaster 16 whose profile takes any rate, as the rate
// command would; false (and nothing changed) on any other card or beyond kMaxAnyRate.
bool SoundBlasterSetAnyRate(uint32_t rate);
// A boot forgets every sink; adding one twice keeps one.
void AddSoundSink(SoundSink sink, void* user, SinkPace pace = SinkPace::Live);
void RemoveSoundSink(SoundSink sink, void* user);
// Hands the frames played so far to the sinks at once.
void SoundBlasterFlush();
// The line the card drives may have changed (its MPU-401 shares it). retrigger: the MPU-401 has
// given a byte and asks again for the next one, a new edge even though the line stays up.
void SoundBlasterIrqUpdate(bool retrigger = false);

struct SoundBlasterView {
  bool present;
  bool playing;
  bool sixteenBit;
  bool stereo;
  bool speakerOn;
  uint32_t frameRate;     // whole frames per second of the current setting
  uint32_t blockSamples;  // samples between two interrupts
  uint64_t blocksPlayed;
  uint64_t framesPlayed;
  uint8_t interruptStatus;  // kSbStatus8Bit | kSbStatus16Bit | kSbStatusMpu
};
SoundBlasterView SoundBlasterState();

constexpr uint8_t kNoLine = 0xFF;
constexpr uint32_t kDefaultBlockSamples = 0x800;

struct Playback {
  bool running = false;
  bool sixteenBit = false;
  bool stereo = false;
  bool signedData = false;
  bool autoInit = false;
  bool exitAtBlockEnd = false;
  uint32_t blockSamples = 0;
  uint32_t samplesLeft = 0;
  Nanos anchor = 0;     // the time from which frames are counted
  uint64_t frames = 0;  // frames played since anchor
};

// An allocator that leaves the elements a vector grows by unwritten: the card writes every sample
// of the frames it adds, and clearing them first would be one more pass over each.
template <typename T>
struct UnclearedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

struct SoundBlasterBoard {
  CardKind kind = CardKind::None;
  uint16_t base = 0;
  uint8_t major = 0, minor = 0;
  uint8_t jumperIrq = kNoLine, jumperDma = kNoLine;  // Pro and 2.0: set on the board
  bool irqLevel = false;
  uint8_t interruptStatus = 0;

  bool inReset = false;
  std::deque<uint8_t> readQueue;
  uint8_t lastRead = 0;
  uint8_t command = 0;
  uint8_t params[3] = {};
  uint8_t paramsNeeded = 0, paramsHave = 0;
  bool highSpeed = false;  // before DSP 4 the high-speed mode takes no commands until a reset

  bool speakerOn = false;
  bool useRate = false;  // the last timing came from 0x41 (rate) rather than 0x40 (time constant)
  uint8_t timeConstant = 0;
  uint32_t rate = 0;
  bool anyRate = false;  // the profile lets SoundBlasterSetAnyRate set rates the DSP command cannot
  uint32_t blockSize = kDefaultBlockSamples;

  uint8_t mixerIndex = 0;
  std::array<uint8_t, 256> mixer{};

  Playback play;
  uint64_t blocksPlayed = 0;
  uint64_t framesPlayed = 0;
  std::vector<int16_t, UnclearedAllocator<int16_t>> pending;  // frames not yet handed to the sinks
  std::vector<SoundSinkEntry> sinks;
  std::vector<SoundSinkEntry> liveSinks;  // those of sinks that listen live
};
inline constexpr InMachine<SoundBlasterBoard, [](auto& m) -> auto& { return m.soundBlaster; }> sb{};

}  // namespace platform
