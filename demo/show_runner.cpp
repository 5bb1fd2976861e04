#include "demo/show_runner.h"

#include <zrv/zrv.h>

#include <filesystem>

#include "demo/show.h"
#include "demo/timeline.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace demo {
namespace {

// The show ends when the song reaches the order of the timeline's last row; the song alone tells
// when that is. The moments before the music starts and the last fade are left out, a few seconds.
double ShowSecondsEstimate() {
  double seconds = 0;
  try {
    zrv::Player song =
        zrv::Player::FromFile((std::filesystem::path(platform::DosCurrentDirectory()) / "demomus.xm").string());
    song.SeekOrder(SceneTimeline[kTimelineRows - 1].order);
    seconds = song.Where().seconds;
  } catch (const zrv::Error&) {
    // The show will say what is wrong with the song; the line goes on without a length.
  }
  return seconds;
}

}  // namespace

int RunShow(const RunOptions& options) {
  bool headless = false;
  int code = 0;
  RunOptions withSound = options;
  withSound.sound = true;
  if (!SessionOpen(withSound, headless, code)) return code;
  if (!options.trace && SessionWantsProgress()) SessionShowProgress(ShowSecondsEstimate());
  showOptions.trace = options.trace;
  code = platform::RunProgram(ShowMain);
  TraceExit(code);
  return SessionClose(code);
}

}  // namespace demo
