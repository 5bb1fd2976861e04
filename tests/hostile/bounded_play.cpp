// The bounded render of the hostile-file tests: the real card path, the clock run in steps until
// the song ends or the time limit is reached.
#include "tests/hostile/bounded_play.h"

#include <algorithm>
#include <filesystem>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/soundblaster.h"
#include "player/control/player.h"
#include "player/load/sample_store.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/xms_store.h"

namespace hostile {

platform::Profile ProfileOf(Machine m) {
  platform::Profile p;
  // Sb16Xms matches neither branch and keeps the profile's defaults.
  if (m == Machine::SbProEms) {
    p.card = platform::CardKind::SbPro;
    p.xmsBytes = 0;
    p.emsBytes = 1u << 20;
  } else if (m == Machine::Conventional) {
    p.xmsBytes = 0;
    p.emsBytes = 0;
  }
  return p;
}

const char* NameOf(Machine m) {
  switch (m) {
    case Machine::Sb16Xms: return "sb16_xms";
    case Machine::SbProEms: return "sbpro_ems";
    default: return "conventional";
  }
}

Outcome LoadAndPlay(const std::string& path, Machine machine, double seconds, uint8_t songEndMode) {
  using platform::Nanos;
  Outcome out;
  platform::Boot(ProfileOf(machine), platform::TimeMode::Virtual);
  std::filesystem::path p(path);
  platform::DosSetCurrentDirectory(p.parent_path().string());
  zrv::PlayerStateReset();
  zrv::PlayerInit();
  if (zrv::PlayerError) return out;
  // Taken after PlayerInit, so heapRestored compares the heap after shutdown with that of the
  // initialised player.
  const uint32_t heapBefore = platform::MemAvail();
  zrv::PlayerLoadModule(p.filename().string());
  out.error = zrv::PlayerError;
  out.errorText = zrv::PlayerErrorText(out.error);
  // Holds trivially when the samples are not in XMS. Otherwise the bytes used, cursor minus base,
  // may not exceed the need in KB: 100 KB allows 102400 bytes.
  out.insideXmsBlock = !zrv::sampleStore->xms || zrv::xms->cursor - zrv::xms->base <= zrv::SampleStoreNeedKb() * 1024;
  if (zrv::loadState->songLoaded) {
    uint16_t mode = 1, minRate = 0, maxRate = 0, limited = 0;
    zrv::PlayerSelectOutput(mode, minRate, maxRate);
    // 22050 is only a wish: the clamp moves it into the range that PlayerSelectOutput reported for
    // the mode.
    zrv::PlayerSetMixRate(std::clamp<uint16_t>(22050, minRate, maxRate), limited);
    zrv::PlayerSetSongEndMode(songEndMode);
    zrv::PlayerSetFadeDelay(1);
    zrv::PlayerStart();
    out.played = true;
    constexpr Nanos kStep = 50'000'000;
    const Nanos start = platform::Now();
    const uint64_t framesBefore = platform::SoundBlasterState().framesPlayed;
    const Nanos end = start + Nanos(seconds * platform::kNanosPerSecond);
    while (zrv::PlayerIsPlaying() && platform::Now() < end) {
      // Capping the last step at end makes the clock land exactly there, which the equality in
      // stoppedAtLimit relies on. A song's end is noticed only between steps, so secondsPlayed can
      // run up to 50 ms past it.
      platform::RunUntil(std::min(end, platform::Now() + kStep));
    }
    out.endedBeforeLimit = !zrv::PlayerIsPlaying();
    out.stoppedAtLimit = zrv::PlayerIsPlaying() && platform::Now() == end;
    out.secondsPlayed = double(platform::Now() - start) / platform::kNanosPerSecond;
    // The card's counter is running, so only the difference from framesBefore belongs to this
    // render.
    out.framesPlayed = platform::SoundBlasterState().framesPlayed - framesBefore;
    out.frameRate = platform::SoundBlasterState().frameRate;
  }
  // Reached after a refused load as well, so heapRestored also covers what a failed load had
  // taken. Both calls must precede the MemAvail comparison.
  zrv::PlayerStop();
  zrv::PlayerShutdown();
  out.heapRestored = platform::MemAvail() == heapBefore;
  return out;
}

}  // namespace hostile
