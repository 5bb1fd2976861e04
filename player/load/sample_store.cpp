#include "player/load/sample_store.h"

#include <algorithm>
#include <string>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/load/formats.h"
#include "player/load/patterns.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/dos_services.h"
#include "player/mem/ems_store.h"
#include "player/mem/errors.h"
#include "player/mem/xms_store.h"

namespace zrv {

namespace {

constexpr uint16_t kKbPerEmsPage = 16;

std::string Insufficient(const std::string& store, uint32_t by) {
  return store + ErrorMessage(kWordInsufficientBy) + std::to_string(by) + ErrorMessage(kWordKb);
}

// Outside XMS a WAV keeps at most the first 64000 bytes of its sample, so EMS and conventional memory
// are asked for only that much rather than for the whole file.
uint32_t WavBytesOutsideXms() {
  return std::min(uint32_t(std::max(song->samples[0].length, 0)), kConventionalSampleLimit);
}

// The song's block, locked; false when the driver refuses it (no handle left).
bool TakeXmsBlock(uint16_t kb) {
  xms->handle = XmsAllocate(kb);
  if (xms->handle == 0) return false;
  xms->base = XmsLock(xms->handle);
  xms->cursor = xms->base;
  return true;
}

void ChooseStore() {
  const bool xmsPresent = XmsDetect();
  const uint32_t xmsFree = xmsPresent ? XmsQueryFree() : 0;
  if (EmsDetect()) ems->freeKb = uint32_t(EmsPageCounts().free) * kKbPerEmsPage;

  *sampleStore = SampleStore{};
  PlayerError = 0;
  PlayerMessage->clear();
  song->samplesTruncated = false;
  if (!SongFormat().keepsLongSamples) {
    for (int s = 0; s < song->sampleCount; ++s) {
      if (song->samples[s].length > int32_t(kConventionalSampleLimit)) song->samplesTruncated = true;
    }
  }
  const uint32_t need = SampleStoreNeedKb();
  const bool wav = SongFormat().bareSample;
  const uint32_t segmentedNeed = wav ? song->sampleCount + (WavBytesOutsideXms() + 1023) / 1024 : need;
  const uint32_t conventionalBytes = wav ? WavBytesOutsideXms() + kSampleTailBytes : uint32_t(song->fileEnd);
  const bool windows = EnvLookup("windir").has_value();
  const std::string xmsWord = "XMS ";
  const std::string emsWord = ErrorMessage(kWordEms);

  std::string xmsMessage;
  if (windows || InV86Mode()) {
    xmsMessage = xmsWord + ErrorMessage(kWordUnavailable);
  } else if (xmsPresent && xmsFree >= need) {
    if (TakeXmsBlock(uint16_t(need))) {
      sampleStore->xms = true;
      song->samplesTruncated = false;
      EnableFlatAccess();
      return;
    }
    xmsMessage = xmsWord + ErrorMessage(kWordUnavailable);
  } else if (xmsPresent) {
    xmsMessage = Insufficient(xmsWord, need - xmsFree);
  }

  std::string emsMessage;
  if ((windows && platform::MaxAvail() >= conventionalBytes) || !ems->present) {
    emsMessage = emsWord + ErrorMessage(kWordUnavailable);
  } else if (ems->freeKb >= segmentedNeed) {
    sampleStore->ems = true;
    return;
  } else {
    emsMessage = Insufficient(emsWord, segmentedNeed - ems->freeKb);
  }

  std::string message = xmsMessage;
  if (!message.empty() && !emsMessage.empty()) message += ". ";
  message += emsMessage;
  if (!message.empty()) {
    *PlayerMessage = message.substr(0, kPlayerMessageChars);
    PlayerError = kErrorComposed;
  }
  if (platform::MaxAvail() >= conventionalBytes) {
    sampleStore->conventional = true;
    PlayerError = 0;
  }
}

// At most what the ping-pong loops need for their way back, where they play so.
uint64_t MirroredLoopBytes() {
  if (!song->rules.pingPongLoops) return 0;
  uint64_t bytes = 0;
  for (int s = 0; s < song->sampleCount; ++s) {
    const SampleHeader& h = song->samples[s];
    if (h.pingPong) bytes += std::min<uint32_t>(uint32_t(std::max(h.loopLength, 0)), uint32_t(std::max(h.length, 0)));
  }
  return bytes;
}

}  // namespace

// Computed in 32 bits and rounded up: a 16-bit result would wrap for a song of more than 64 MB,
// and a rounded-down one leaves patterns without samples up to 1023 bytes short of their room.
uint32_t SampleStoreNeedKb() {
  uint64_t bytes = uint64_t(uint32_t(song->sampleBytes)) + uint32_t(song->patternMemory) +
                   4 * uint64_t(uint32_t(song->patternCount)) + MirroredLoopBytes();
  return uint32_t(song->sampleCount + ((bytes + 1023) >> 10));
}

void SelectSampleStore() {
  ChooseStore();
  // The page-map save area of a detected driver is kept only when the samples go to EMS.
  if (!sampleStore->ems && ems->mapSave != platform::FarPtr{}) EmsReleaseAll();
}

void MovePatternsToXms() {
  const int slots = PatternSlotsVisited();
  for (int p = 0; p < slots; ++p) {
    uint32_t block = PatternData(p);
    if (block == 0) continue;
    uint16_t size = PatternSize(p);
    CopyToLinear(FarFromAddress(block), xms->cursor, size);
    if (song->hasInstruments) SongFreeMem(FarFromAddress(block), size);
    SetPatternData(p, xms->cursor);
    xms->cursor += size;
  }
  for (int o = 0; o <= song->lastOrder; ++o) {
    uint8_t p = song->orders[o];
    song->orderPattern[o] = p == kSkipOrder || p == kEndOrder ? kNoPattern : PatternData(p);
  }
}

void ReleaseXmsBlock() {
  if (!sampleStore->xms) return;
  XmsUnlock(xms->handle);
  XmsFree(xms->handle);
  sampleStore->xms = false;
}

}  // namespace zrv
