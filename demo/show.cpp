/*
 * Runs the whole show as one program, from the reset of its globals to the exit code. ShowMain
 * asks for the quality, readies the player and the song, builds the tables and hands control to
 * the timeline. Normal endings go through LeaveShow, which restores text mode and the timer before
 * the player is let go and the credits appear. The player's failures are met while still in text
 * mode, so those paths stop only the clock.
 */
#include "demo/show.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/menu.h"
#include "demo/timeline.h"
#include "gfx/frame_clock.h"
#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/vga.h"
#include "player/control/context.h"
#include "player/control/player.h"
#include "scenes/scenes.h"

namespace demo {

ShowOptions showOptions;
std::vector<RowStart> showTrace;

namespace {

constexpr uint16_t kShowDmaBufferSize = 16000;
constexpr uint16_t kShowMixRate = 44100;

constexpr const char* kCredits[] = {
    "Special thanx to:",
    "        Ivo/pxq, for awesome tutorials.",
    "        Tolpe, for kewl time compensation method.",
    "",
    "See you next demo!",
    "",
    "                       Kervol/Zeltaron",
};

constexpr const char* kSongName = "demomus.xm";

// The console shows the player's message alone, as it always did; stderr also names the file.
void ReportLoadFailure() {
  // The name is joined to the emulated DOS directory, which SessionOpen set, and not to the
  // process's own.
  std::string path = (std::filesystem::path(platform::DosCurrentDirectory()) / kSongName).lexically_normal();
  std::fprintf(stderr, "quorv: %s: %s\n", path.c_str(), zrv::PlayerErrorText(zrv::PlayerError).c_str());
}

void SetUpPlayer(uint8_t outputMode) {
  uint16_t mode = outputMode, minRate = 0, maxRate = 0, limitedRate = 0;
  zrv::PlayerSelectOutput(mode, minRate, maxRate);
  zrv::PlayerSetMixRate(kShowMixRate, limitedRate);
  zrv::PlayerSetInterpolation(1);
  zrv::PlayerStatus status;
  zrv::PlayerGetStatus(status);
  // The amplification depends on the song's channels, so SetUpPlayer has to come after
  // PlayerLoadModule.
  zrv::PlayerSetAmplification(ShowAmplification(status.LastChannel));
  zrv::PlayerSetSongEndMode(1);
  zrv::PlayerSetFilter(1);
  zrv::PlayerSetFilterPasses(1);
  zrv::PlayerSetPanning(42);
  zrv::PlayerSetFadeDelay(1);
  zrv::PlayerSetMasterVolume(64);
  zrv::PlayerStart();
}

// S2: the player let go, then the credits.
int ShutDownAndCredits() {
  zrv::PlayerStop();
  zrv::PlayerShutdown();
  for (const char* line : kCredits) WriteLine(line);
  return 0;
}

// S1: back to text mode and the standard timer first.
int LeaveShow() {
  gfx::SetVideoMode(platform::kTextMode);
  gfx::ClockStop();
  return ShutDownAndCredits();
}

}  // namespace

uint16_t ShowAmplification(uint16_t lastChannel) {
  // For example, 8 gives 5 * 144 = 720, then 720 / 8 + 42 = 132; 3 gives just 42.
  uint16_t product = uint16_t((lastChannel - 3) * 144);  // 16-bit wrap below four channels
  return uint16_t(double(product) / 8.0 + 42.0);
}

void TraceRow(int row, const char* scene) {
  zrv::PlayerStatus status;
  zrv::PlayerGetStatus(status);
  // Recorded even without --trace; the option only controls the printed line.
  showTrace.push_back({row, status.OrderPosition});
  if (showOptions.trace) {
    std::fprintf(stderr, "%lld row %d %s\n", static_cast<long long>(platform::Now() / 1'000'000), row, scene);
  }
}

void TraceExit(int code) {
  if (showOptions.trace) {
    std::fprintf(stderr, "%lld exit %d\n", static_cast<long long>(platform::Now() / 1'000'000), code);
  }
}

int ShowMain() {
  gfx::frameClock = gfx::FrameClock{};
  anim = AnimState{};
  showTrace.clear();
  scenes::ScenesStateReset();
  zrv::PlayerStateReset();
  gfx::ClockStart();
  platform::AddExitProc(gfx::ClockStop);  // also on the fatal run-time errors 106 and 203
  uint8_t outputMode = QualityMenu();
  if (outputMode > 3) return LeaveShow();

  zrv::dmaBufferSize = kShowDmaBufferSize;
  zrv::PlayerInit();
  if (zrv::PlayerError > 0) {
    WriteLine(zrv::PlayerErrorText(zrv::PlayerError));
    gfx::ClockStop();
    // A failed player start returns its error number, while a song that does not load still ends
    // with the credits and code 0.
    return zrv::PlayerError;
  }
  zrv::PlayerLoadModule(kSongName);
  if (zrv::PlayerError > 0) {
    ReportLoadFailure();
    WriteLine("");
    WriteLine(zrv::PlayerErrorText(zrv::PlayerError));
    gfx::ClockStop();
    return ShutDownAndCredits();
  }
  SetUpPlayer(outputMode);
  // The escapes are single bytes of the DOS code page, where 0xA0 is an accented a; UTF-8 text
  // here would print as other characters.
  WriteLine("\xFA Doing some c\xA0lculos...");
  gfx::BuildDegreeTables();
  // EnterScene calls only Begin and End, so the tunnel's tables must be built before the timeline
  // starts.
  scenes::TunnelPrecalc();
  gfx::SetVideoMode(platform::kGraphicsMode);
  // The result is not needed: Esc and the last row both leave through LeaveShow.
  RunTimeline();
  return LeaveShow();
}

}  // namespace demo
