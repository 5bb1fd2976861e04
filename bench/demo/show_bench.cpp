// The whole show headless, as `echo 1 | quorv --headless` runs it, in wall time against the show's
// own virtual length: how many times faster than real time it goes, without video.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr double kShowSeconds = 220.17;  // the show's length in virtual time, to the credits

void BM_HeadlessShow(benchmark::State& state, const char* recording) {
  const std::string command = std::string("cd '") + QUORV_DATA_DIR + "' && echo 1 | '" + QUORV_BINARY +
                              "' --headless " + recording + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("quorv failed");
  }
  state.counters["times_real_time"] =
      benchmark::Counter(kShowSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_HeadlessShow, plain, "")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// With the show's sound recorded, as a render of it does.
BENCHMARK_CAPTURE(BM_HeadlessShow, wav, "--wav /tmp/quorv-show-bench.wav")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
