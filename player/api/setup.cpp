// A player's start: its own machine booted in virtual time, the card initialised, the module
// loaded and every option set in the player's calling order, then the replay started.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/dos.h"
#include "platform/machine.h"
#include "player/api/instance.h"
#include "player/card/card.h"
#include "player/control/cycle.h"
#include "player/control/player.h"

namespace zrv {

namespace {

constexpr int kMaxPan = 64;

void CheckSettings(const Settings& s) {
  auto require = [](bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("zrv::Settings: ") + what);
  };
  require(int(s.mode) >= 0 && int(s.mode) <= 3, "mode is an OutputMode");
  require(s.filterPasses >= 0 && s.filterPasses <= 255, "filterPasses is 0..255");
  require(s.amplification >= -1 && s.amplification <= 65535, "amplification is -1 or 0..65535");
  require(s.panning == -1 || (s.panning >= -kMaxPan && s.panning <= kMaxPan), "panning is -1 or -64..64");
  require(s.masterVolume >= 0 && s.masterVolume <= 64, "masterVolume is 0..64");
  require(int(s.songEnd) >= 0 && int(s.songEnd) <= 2, "songEnd is a SongEnd");
  require(s.repeat >= -1, "repeat is -1 or more");
  require(s.bufferBytes >= 128 && s.bufferBytes <= 65535, "bufferBytes is 128..65535");
  require(s.longestSongSeconds > 0 && std::isfinite(s.longestSongSeconds), "longestSongSeconds is above 0 and finite");
}

[[noreturn]] void ThrowPlayerError() { throw Error(PlayerError, PlayerErrorText(PlayerError)); }

}  // namespace

// Voices of uncorrelated music add up about as the square root of their number, so the
// amplification grows with it: 42 for four channels, as the show has it. It never passes the
// 16-bit range of the volume table, whose loudest entry is 128 x 64 x 8 x amp / (31 x channels).
uint16_t DefaultAmplification(int channels) {
  constexpr double kPerRootChannel = 21.0;
  const int n = std::max(channels, 1);
  return uint16_t(std::min<long>(std::lround(kPerRootChannel * std::sqrt(n)), 31L * n / 2));
}

namespace {

void SetOptions(const Settings& s) {
  uint16_t mode = uint16_t(s.mode), minRate = 0, maxRate = 0, limited = 0;
  PlayerSelectOutput(mode, minRate, maxRate);
  // The default machine's card plays whatever rate its caller asks for; a named one keeps its own.
  const uint32_t highest = s.machine.empty() ? platform::kMaxAnyRate : maxRate;
  PlayerSetMixRate(std::clamp<uint32_t>(s.rate, minRate, highest), limited);
  PlayerSetInterpolation(s.interpolate ? 1 : 0);
  PlayerStatus status{};
  PlayerGetStatus(status);
  PlayerSetAmplification(s.amplification >= 0 ? uint16_t(s.amplification) : DefaultAmplification(status.LastChannel + 1));
  // The song ends where it repeats; the replayer restarts it at the end of the order list so that
  // the wrap is a repeat like any jump back. Modes 1 and 2 are the replayer's own.
  const bool atRepeat = s.songEnd == SongEnd::AtRepeat;
  PlayerSetSongEndMode(atRepeat ? 2 : uint16_t(s.songEnd));
  replay->repeat.detect = atRepeat;
  replay->repeat.plays = s.repeat;
  replay->repeat.watchStates = true;
  replay->lastRowPlays = s.songEnd == SongEnd::AtLastRow;
  PlayerSetFilter(s.filterPasses > 0 ? 1 : 0);
  PlayerSetFilterPasses(uint16_t(s.filterPasses > 0 ? s.filterPasses : 1));
  if (s.panning != -1) PlayerSetPanning(uint16_t(s.panning));
  PlayerSetFadeDelay(1);
  PlayerSetMasterVolume(uint16_t(s.masterVolume));
}

}  // namespace

void SetUp(Instance& instance, const std::string& dosName, std::optional<MemoryImage> image) {
  const Settings& s = instance.settings;
  CheckSettings(s);
  std::string error;
  auto profile = platform::ParseProfile(s.machine, error);
  if (!profile) throw std::invalid_argument("zrv::Settings: machine: " + error);
  profile->anyRate = s.machine.empty();
  platform::Boot(*profile, platform::TimeMode::Virtual);  // which forgets the DOS files added before
  dmaBufferSize = uint16_t(s.bufferBytes);
  if (image) platform::DosAddMemoryFile(dosName, image->data, image->size);
  try {
    PlayerInit();
    if (PlayerError) ThrowPlayerError();
    PlayerSetRules(s.rules == Rules::Tracker ? 1 : 0);
    PlayerLoadModule(dosName);
    if (PlayerError) ThrowPlayerError();
  } catch (const platform::ProgramExit& exit) {  // the run time's fatal errors (203: out of memory)
    if (image) platform::DosRemoveMemoryFile(dosName);
    throw Error(exit.code, PlayerErrorText(exit.code));
  } catch (...) {
    if (image) platform::DosRemoveMemoryFile(dosName);
    throw;
  }
  if (image) platform::DosRemoveMemoryFile(dosName);  // the caller's buffer may go now
  SetOptions(s);
  instance.info = DescribeSong();
  instance.levels.assign(size_t(instance.info.channels), 0);
  timeline->recording = true;
  Rewind(instance);
  instance.atStart = instance.context;
}

}  // namespace zrv
