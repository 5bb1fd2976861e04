// Loads one module on a given machine and prints what the song holds:
//   load_info [--machine PROFILE] FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "player/control/load_driver.h"
#include "player/load/song_info.h"
#include "player/mem/errors.h"

int main(int argc, char** argv) {
  std::string machine, file;
  for (int i = 1; i < argc; ++i) {
    // The test on i + 1 keeps the read inside argv, and ++i steps over the profile name so that
    // the next pass does not take it for the file.
    if (std::strcmp(argv[i], "--machine") == 0 && i + 1 < argc) machine = argv[++i];
    else file = argv[i];
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: load_info [--machine PROFILE] FILE\n");
    return 1;
  }
  platform::Profile profile;
  std::string error;
  if (!platform::ChooseProfile(machine, profile, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The machine must be booted with the chosen profile before the loader runs on it.
  platform::Boot(profile, platform::TimeMode::Virtual);
  zrv::PlayerLoadModule(file);
  // The load reports through this global, and its error number becomes the exit status; usage and
  // profile errors exit with 1.
  if (zrv::PlayerError > 0) {
    std::fprintf(stderr, "%s\n", zrv::PlayerErrorText(zrv::PlayerError).c_str());
    return zrv::PlayerError;
  }
  std::fputs(zrv::DescribeSong().c_str(), stdout);
  return 0;
}
