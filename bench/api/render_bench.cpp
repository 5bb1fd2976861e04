// What a library user waits for: a whole song of the corpus loaded and rendered through the public
// interface (the virtual card included), in frames per second of CPU time, with the voices mixed.
#include <benchmark/benchmark.h>
#include <zrv/zrv.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kChunkFrames = 4096;

void BM_RenderWholeSong(benchmark::State& state, const fs::path& file, zrv::Rules rules) {
  zrv::Settings settings;
  settings.rules = rules;
  double frames = 0, voiceFrames = 0, songSeconds = 0;
  std::vector<int16_t> chunk(2 * kChunkFrames);
  for (auto _ : state) {
    zrv::Player player = zrv::Player::FromFile(file.string(), settings);
    size_t total = 0;
    for (size_t n = kChunkFrames; n == kChunkFrames;) {
      n = player.Render(chunk.data(), kChunkFrames);
      total += n;
      voiceFrames += double(n) * player.Voices();
    }
    frames += double(total);
    songSeconds = double(total) / player.Rate();
  }
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["voice_frames_per_s"] = benchmark::Counter(voiceFrames, benchmark::Counter::kIsRate);
  state.counters["song_seconds"] = songSeconds;
}

void RegisterSongs() {
  for (const auto& entry : fs::directory_iterator(QUORV_CORPUS_DIR)) {
    if (entry.path().extension() == ".md") continue;
    // Each song by both sets of rules: the tracker rules' cost beside the faithful ones'.
    for (const auto& [name, rules] : {std::pair{"faithful", zrv::Rules::Faithful}, std::pair{"tracker", zrv::Rules::Tracker}}) {
      benchmark::RegisterBenchmark(("BM_RenderWholeSong/" + entry.path().filename().string() + "/" + name).c_str(),
                                   BM_RenderWholeSong, entry.path(), rules)
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->Iterations(3);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterSongs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
