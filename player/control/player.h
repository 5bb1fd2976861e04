// The player's public interface: a host initialises the card, loads a module, chooses the output
// and its options, starts, polls the status, stops with a fade and releases the card, in that
// order. Errors are reported in PlayerError (0 = none), with their texts from PlayerErrorText.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "player/control/dma_buffer.h"
#include "player/control/load_driver.h"
#include "player/mem/errors.h"

namespace zrv {

struct PlayerContext;  // the block this layer's states live in

constexpr uint16_t kInitialisedMarker = 0xABCD;
constexpr uint16_t kMinMixRate = 8000;
constexpr uint16_t kMaxMixRate = 46000;

struct ControlState {
  uint16_t initialised = 0;  // kInitialisedMarker once PlayerInit has succeeded; never cleared
  uint8_t replayStarted = 0;
  uint16_t fadeDelay = 0;  // milliseconds per step of the stop's fade
  bool trackerRules = false;  // songs loaded from now on play by their trackers' rules
};
inline constexpr platform::InPlayer<ControlState, PlayerContext, [](auto& s) -> auto& { return s.control; }> control{};

// Every subsystem of the player back to its program-start state (a test's fresh start).
void PlayerStateReset();

// The record PlayerGetStatus fills: 23 words, in this order.
struct PlayerStatus {
  uint16_t OrderPosition;
  uint16_t PatternNumber;
  uint16_t Row;
  uint16_t Speed;
  uint16_t Tempo;
  uint16_t LastChannel;
  uint16_t Playing;
  uint16_t DmaHalf;
  uint16_t LastOrder;
  uint16_t PatternCount;
  uint16_t InstrumentCount;
  uint16_t FileTruncated;
  uint16_t Reserved24;
  uint16_t Unwritten26;  // never written
  uint16_t SamplesTruncated;
  uint16_t PatternsDamaged;
  uint16_t IsS3m;
  uint16_t UsedInstruments;
  uint16_t PatternsLoaded;
  uint16_t SamplesLoaded;
  uint16_t LinearFrequencies;
  uint16_t SampleCount;
  uint16_t IsSampleFile;
};
static_assert(sizeof(PlayerStatus) == 46);

// Before PlayerInit: dmaBufferSize, the DMA buffer size in bytes (4096 until set; the demo uses
// 16000), taken down to a multiple of 128 when the buffer is allocated (player/control/dma_buffer.h).
void PlayerInit();
// PlayerLoadModule and PlayerFreeModule: player/control/load_driver.h.
void PlayerSelectOutput(uint16_t& outputMode, uint16_t& minRate, uint16_t& maxRate);
void PlayerSetMixRate(uint32_t rate, uint16_t& limitedRate);
void PlayerSetInterpolation(uint16_t on);
void PlayerGetStatus(PlayerStatus& status);
void PlayerSetAmplification(uint16_t value);
void PlayerSetSongEndMode(uint16_t mode);
void PlayerSetFilter(uint16_t on);
void PlayerSetFilterPasses(uint16_t count);
void PlayerSetPanning(uint16_t p);
void PlayerSetFadeDelay(uint16_t ms);
void PlayerSetMasterVolume(uint16_t volume);
// Beyond the DOS player's operations: the rules of the songs loaded after it, 0 faithful (the
// default), 1 each format's tracker's.
void PlayerSetRules(uint16_t tracker);
void PlayerStart();
void PlayerStop();
void PlayerShutdown();
bool PlayerIsPlaying();
void PlayerSetMidiInput(uint16_t on);
void PlayerSilenceVoices();

}  // namespace zrv
