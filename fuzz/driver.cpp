// Loads the input through PlayerLoadModule on the machine its last byte picks, then plays it for a
// few seconds of output: every load ends with a song or an error number, every play ends at its
// time limit, and nothing faults, halts or keeps a block of the heap.
#include "fuzz/driver.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "player/card/card.h"
#include "player/control/cycle.h"
#include "player/control/player.h"
#include "player/load/sample_store.h"
#include "player/load/song.h"
#include "player/mem/xms_store.h"

namespace fuzz {

namespace {

constexpr uint32_t kPlaySeconds = 2;
constexpr uint16_t kRates[] = {8000, 16000};

// SB16 with XMS, SB Pro with EMS, and a machine with conventional memory only. Inputs are at most
// a few hundred kilobytes: small expanded and extended memories keep the boot of each run cheap.
platform::Profile MachineFor(uint8_t choice) {
  platform::Profile p;
  p.xmsBytes = 4u << 20;
  switch ((choice & 3) % 3) {
    case 1:
      p.card = platform::CardKind::SbPro;
      p.xmsBytes = 0;
      p.emsBytes = 1u << 20;
      break;
    case 2:
      p.xmsBytes = 0;
      p.emsBytes = 0;
      break;
    default: break;
  }
  return p;
}

bool IsKind(const uint8_t* data, size_t size, const std::string& name, zrv::ModuleKind kind) {
  zrv::HeaderProbe probe;
  probe.count = uint16_t(std::min<size_t>(size, zrv::kProbeBytes));
  std::memcpy(probe.bytes.data(), data, probe.count);
  std::string upper = name;
  for (char& c : upper) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return zrv::DetectModuleKind(probe, upper, zrv::kStepFirst).kind == kind;
}

// The options byte: bits 0-1 the machine, 2-3 the output mode, 4 the rate, 5 interpolation, 6-7
// the song end mode (the restart mode plays on for ever).
void Play(uint8_t options) {
  uint16_t mode = options >> 2 & 3, minRate = 0, maxRate = 0, limited = 0;
  zrv::PlayerSelectOutput(mode, minRate, maxRate);
  zrv::PlayerSetMixRate(std::clamp(kRates[options >> 4 & 1], minRate, maxRate), limited);
  zrv::PlayerSetInterpolation(options >> 5 & 1);
  zrv::PlayerSetSongEndMode(uint16_t((options >> 6) % 3));
  zrv::PlayerSetFadeDelay(0);
  zrv::PlayerSetMasterVolume(64);
  zrv::PlayerStart();
  // The refills the card's interrupt would run, called directly: the card's emulation would
  // otherwise take most of the time of a run.
  if (!zrv::player->replayStarted) return;
  const uint32_t bytesPerFrame = (mode & 1 ? 2 : 1) * (mode & 2 ? 1 : 2);
  const uint32_t halfFrames = std::max<uint32_t>(zrv::card->halfBytes / bytesPerFrame, 1);
  const uint32_t frames = uint32_t(kPlaySeconds * zrv::PlayerPlayedRate());
  for (uint32_t done = 0; done < frames && zrv::PlayerIsPlaying(); done += halfFrames) {
    zrv::SetHalfPointers();
    zrv::MixHalf();
  }
}

}  // namespace

int RunModule(const uint8_t* data, size_t size, const char* extension, zrv::ModuleKind kind) {
  // A file of its own for every run, gone again when the run ends.
  std::string path = std::string("/tmp/quorv-fuzz-XXXXXX") + extension;
  int fd = mkstemps(path.data(), int(std::strlen(extension)));
  if (fd < 0) return 0;
  bool written = write(fd, data, size) == ssize_t(size);
  close(fd);
  if (!written || !IsKind(data, size, path, kind)) {
    unlink(path.c_str());
    return -1;
  }
  const uint8_t options = size ? data[size - 1] : 0;
  platform::Boot(MachineFor(options), platform::TimeMode::Virtual);
  zrv::PlayerStateReset();
  zrv::PlayerInit();
  if (zrv::PlayerError) __builtin_trap();  // every profile has a card
  const uint32_t heapBefore = platform::MemAvail();
  zrv::PlayerLoadModule(path);
  // Samples and patterns stay inside the XMS block the store selection took for them.
  if (zrv::sampleStore->xms && zrv::xms->cursor - zrv::xms->base > zrv::SampleStoreNeedKb() * 1024) {
    __builtin_trap();
  }
  if (zrv::loadState->songLoaded) Play(options);
  // Freed without the stop's fade and card delays, which only run the card's emulation: the next
  // run boots a fresh machine.
  if (zrv::loadState->songLoaded) zrv::PlayerFreeModule();
  if (platform::MemAvail() != heapBefore) __builtin_trap();  // every block of the load is back
  unlink(path.c_str());
  return 0;
}

}  // namespace fuzz
