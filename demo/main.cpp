// quorv: the show, or one of its scenes alone (--scene), in a window with sound or headless in
// virtual time, with recorders for its pictures and sound.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "demo/scene_runner.h"
#include "demo/show_runner.h"
#include "host/stop_signals.h"
#include "player/control/context.h"

namespace {

// CLI11 keeps references to the fields of o and fills them during the parse, so o has to live
// until then. An option that is not given leaves its field at the default from SessionOptions.
void AddSessionOptions(CLI::App& app, demo::SessionOptions& o) {
  app.add_flag("--headless", o.headless, "No window and no sound device: virtual time, as fast as the machine goes");
  app.add_flag("--fullscreen", o.fullScreen, "Start the window in full screen");
  app.add_option("--wav", o.wavPath, "Record the sound to FILE (.wav or .flac)");
  app.add_option("--video", o.videoPath, "Record pictures and sound to FILE through ffmpeg");
  CLI::Option* frames = app.add_option("--frames", o.framesDir, "Write every changed frame as DIR/frame-<ms>.png");
  app.add_option("--shots", o.shots, "With --frames: only the frames shown at these virtual seconds")
      ->delimiter(',')
      ->needs(frames);
  // Negative times are refused because the default of -1 stands for no scheduled Esc.
  app.add_option("--esc-at", o.escAtSeconds, "Press Esc at this virtual time in seconds")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--machine", o.machine, "Machine profile, e.g. card=sbpro,xms=0 (default: QUORV_MACHINE)");
  app.add_option("--data", o.dataDir, "Directory of the data files (default: . if it holds demomus.xm, else the installed or the build's)")
      ->check(CLI::ExistingDirectory);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"quorv: a real-time audio-visual show. The audio quality is asked on the terminal."};
  demo::RunOptions show;
  std::string scene;
  double seconds = 0;
  AddSessionOptions(app, show);
  app.add_flag("--trace", show.trace, "A line on stderr at each timeline row: <virtual ms> row <n> <scene>");
  // The accepted names come from the scene table, so a row added there can be run with --scene
  // without a change here.
  std::vector<std::string> names(demo::kSceneNames.begin(), demo::kSceneNames.end());
  app.add_option("--scene", scene, "Run one scene alone, without music, until Esc")->check(CLI::IsMember(names));
  // Zero is refused here, which leaves the initial 0 free to mean that no limit was given.
  app.add_option("--seconds", seconds, "With --scene: end after this many seconds (headless default: 10)")
      ->check(CLI::PositiveNumber);
  app.footer("Keys in the window: Esc ends the show, F11 or Alt+Enter switch full screen; closing the window\n"
             "counts as Esc. Without a display quorv says so and runs headless.");
  app.set_version_flag("--version", "quorv " QUORV_VERSION);
  // The macro returns from main on a bad option and after --help or --version, so nothing below
  // has started by then.
  CLI11_PARSE(app, argc, argv);
  host::CatchStopSignals();  // they end the run as Esc does, with the recordings finished
  zrv::OwnInstance instance;  // the machine the show runs on and its player

  // The whole show ends by its timeline or Esc; seconds is not passed to it.
  if (scene.empty()) return demo::RunShow(show);
  demo::SceneOptions options;
  // Copies only the SessionOptions part the two runs share: trace stays behind, and sound keeps
  // its default of false.
  static_cast<demo::SessionOptions&>(options) = show;
  options.scene = scene;
  options.seconds = seconds;
  return demo::RunScene(options);
}
