// quorv: the command line. For now it runs one scene of the show alone (--scene); the show itself
// is not part of this program yet.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/scene_runner.h"

int main(int argc, char** argv) {
  CLI::App app{"quorv: a real-time audio-visual show"};
  demo::SceneOptions options;
  std::vector<std::string> names(demo::kSceneNames.begin(), demo::kSceneNames.end());
  app.add_option("--scene", options.scene, "Run one scene alone, without music, until Esc")
      ->check(CLI::IsMember(names));
  app.add_option("--seconds", options.seconds, "End after this many seconds (headless default: 10)")
      ->check(CLI::Validator(
          [](std::string& text) {
            double v = 0;
            bool ok = CLI::detail::lexical_cast(text, v) && std::isfinite(v) && v > 0;
            return ok ? std::string() : "must be a number of seconds above 0";
          },
          "SECONDS"));
  app.add_flag("--headless", options.headless, "No window: virtual time, as fast as the machine goes");
  CLI::Option* frames =
      app.add_option("--frames", options.framesDir, "Write every changed frame as DIR/frame-<ms>.png");
  app.add_option("--shots", options.shots, "With --frames: only the frames shown at these seconds")
      ->delimiter(',')
      ->needs(frames);
  app.add_option("--machine", options.machine, "Machine profile, e.g. card=sb16,heap=560K");
  app.add_option("--data", options.dataDir, "Directory of the pictures (default: . if it holds demomus.xm, else the build's)")
      ->check(CLI::ExistingDirectory);
  app.set_version_flag("--version", "quorv " QUORV_VERSION);
  CLI11_PARSE(app, argc, argv);

  if (options.scene.empty()) {
    std::fputs("quorv: the show itself comes in a later version; run one scene with --scene NAME\n", stderr);
    return 2;
  }
  return demo::RunScene(options);
}
