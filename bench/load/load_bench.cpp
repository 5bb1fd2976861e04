// Load time of every corpus XM (and of the demo's song when it has been generated) on the three
// kinds of machine: XMS, EMS only, conventional memory only.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "player/control/context.h"
#include "player/control/load_driver.h"
#include "player/mem/errors.h"

namespace {

// Boots the machine once per call, then loads and frees the song over and over on it, so each load
// after the first meets a heap that has already been used.
void LoadSong(benchmark::State& state, std::string file, std::string machine) {
  std::string error;
  // The parsed profile is dereferenced unchecked, so the strings in main's machine table must
  // parse.
  platform::Boot(*platform::ParseProfile(machine, error), platform::TimeMode::Virtual);
  for (auto _ : state) {
    zrv::PlayerLoadModule(file);
    if (zrv::PlayerError) {
      state.SkipWithError(zrv::PlayerErrorText(zrv::PlayerError).c_str());
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      break;
    }
    // Each load must be undone before the next, but the clock stops meanwhile so that only loading
    // counts.
    state.PauseTiming();
    zrv::PlayerFreeModule();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
}

}  // namespace

int main(int argc, char** argv) {
  zrv::OwnInstance instance;  // what the benchmarks run on
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(QUORV_CORPUS_DIR)) {
    if (e.path().extension() == ".xm") files.push_back(e.path().string());
  }
  std::string demo = std::string(QUORV_DATA_DIR) + "/demomus.xm";
  if (std::filesystem::exists(demo)) files.push_back(demo);
  const std::pair<const char*, const char*> machines[] = {
      {"xms", ""}, {"ems", "xms=0,ems=16M"}, {"conventional", "xms=0"}};
  for (const std::string& file : files) {
    for (auto [label, profile] : machines) {
      std::string name = "Load/" + std::filesystem::path(file).filename().string() + "/" + label;
      // Registering only stores the arguments; the loads happen in RunSpecifiedBenchmarks. Each
      // file gets one entry per machine, such as Load/demomus.xm/ems.
      benchmark::RegisterBenchmark(name.c_str(), LoadSong, file, std::string(profile))
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
