// The virtual card's own cost per output frame: auto-initialised output read through the DMA
// controller, its interrupts acknowledged by the player's service (which mixes nothing, the replay
// not being started), and every frame handed to a sink: one listening live (as the sound device and
// the recorders do), or one taking them at block ends and on a flush (as a library player does).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/soundblaster.h"
#include "player/card/card.h"
#include "player/control/context.h"
#include "player/control/dma_buffer.h"
#include "player/control/player.h"
#include "player/mem/song_heap.h"
#include "player/mix/mixer.h"

namespace {

uint64_t framesHeard = 0;
void Discard(void* heard, const int16_t*, uint32_t count, uint32_t) { *static_cast<uint64_t*>(heard) += count; }

void BM_CardFrames(benchmark::State& state) {
  const uint8_t mode = uint8_t(state.range(0));
  const auto pace = platform::SinkPace(state.range(1));
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  zrv::PlayerStateReset();
  zrv::dmaBufferSize = 16000;
  zrv::PlayerInit();
  zrv::SongHeapBegin();
  zrv::AllocateDmaBuffer();
  zrv::mix->outputMode = mode;
  bool limited = false;
  zrv::SetRate(44100, mode, limited);
  zrv::StartOutput(mode);
  platform::AddSoundSink(Discard, &framesHeard, pace);
  framesHeard = 0;
  for (auto _ : state) {
    platform::RunUntil(platform::Now() + platform::kNanosPerSecond / 10);
    platform::SoundBlasterFlush();
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(framesHeard), benchmark::Counter::kIsRate);
  state.counters["ns_per_frame"] =
      benchmark::Counter(double(framesHeard), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::string(mode == 1 ? "16-bit stereo" : "16-bit mono") +
                 (pace == platform::SinkPace::Live ? ", live sink" : ", sink at block ends"));
}
BENCHMARK(BM_CardFrames)->ArgsProduct({{1, 3}, {int(platform::SinkPace::Live), int(platform::SinkPace::Blocks)}});

}  // namespace

int main(int argc, char** argv) {
  zrv::OwnInstance instance;  // what the benchmarks run on
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
