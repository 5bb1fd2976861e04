// Mixer throughput in voice-frames per second for each rendering kind (flat, and segmented for 8-bit
// samples), the time per voice-frame of each rendering routine alone, the block and half conversions
// in frames per second, and the time to render each corpus XM (and the show's song) to memory at
// 44.1 kHz, 16-bit stereo, interpolation on, by this player's rules and by the trackers'.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/machine.h"
#include "player/control/context.h"
#include "player/control/player.h"
#include "player/mix/mixer.h"
#include "player/mix/vector_level.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;
constexpr int kVoices = 16;

// The voices of a set-up: their sample kind and surround bits, and their frequencies (the first
// voice's, then spaced by spacing Hz).
struct VoiceSet {
  uint16_t kind = 0;  // kMode16Bit, kModeSurround
  bool interpolate = false;
  bool stereo = true;
  bool flat = true;
  uint32_t frequency = 0;
  uint32_t spacing = 100;
  int voices = kVoices;
  bool centred = false;  // every voice in the middle, both sides alike
  bool linear = false;   // every voice read between its samples, whatever its step
};

// Looping voices of one kind on a flat (XMS) or conventional store.
void SetUpVoices(const VoiceSet& set) {
  testing::BootSong(testing::Format::Xm, set.voices);
  if (set.flat) testing::UseXmsStore();
  std::vector<int8_t> data(8192);
  for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t((i * 37) ^ (i >> 3));
  uint8_t s = testing::AddSample({data, 0, 8192});
  song->samples[s].bits = (set.kind & kMode16Bit) ? 16 : 8;
  song->rules.interpolateAll = set.linear;
  testing::StartSong(44100, set.stereo ? 1 : 3, set.interpolate || set.linear ? 1 : 0);
  for (int c = 0; c < set.voices; ++c) {
    Voice& v = mix->voice[c];
    v.active = 1;
    v.sampleIndex = s;
    v.position = song->samples[s].address + 64 * c;
    v.endAddress = song->samples[s].endAddress;
    if (!set.flat) {  // segment in the high word of a conventional address, offset in the low word
      v.sampleSegment = uint16_t(song->samples[s].address >> 16);
      v.position &= 0xFFFF;
    }
    v.loopMode = 1;
    v.mode |= set.kind;
    SetVoiceStep(c, set.frequency + set.spacing * c);
    SetVoiceMix(c, 64, set.centred ? 0 : (c % 5) * 16 - 32);
  }
}

// Steps around 0.19 and 1.7 samples per frame for the interpolated and the plain routines.
void SetUpVoices(bool wide, bool interpolate, bool stereo, bool flat = true) {
  SetUpVoices({wide ? kMode16Bit : uint16_t(0), interpolate, stereo, flat, interpolate ? 8363u : 75000u});
}

void BM_Mixer(benchmark::State& state) {
  bool wide = state.range(0), interpolate = state.range(1), stereo = state.range(2);
  SetUpVoices(wide, interpolate, stereo);
  for (auto _ : state) {
    RenderBlocks(1);
    benchmark::DoNotOptimize(mix->mixBlock[0]);
  }
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(double(state.iterations()) * kVoices * kBlockFrames, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(wide ? "16-bit" : "8-bit") + (interpolate ? " interpolated" : " plain") +
                 (stereo ? " stereo" : " mono"));
}
BENCHMARK(BM_Mixer)->ArgsProduct({{0, 1}, {0, 1}, {1, 0}});

void BM_MixerSegmented(benchmark::State& state) {
  bool interpolate = state.range(0);
  SetUpVoices(false, interpolate, true, false);
  for (auto _ : state) {
    RenderBlocks(1);
    benchmark::DoNotOptimize(mix->mixBlock[0]);
  }
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(double(state.iterations()) * kVoices * kBlockFrames, benchmark::Counter::kIsRate);
  state.SetLabel(std::string("8-bit") + (interpolate ? " interpolated" : " plain") + " stereo, conventional memory");
}
BENCHMARK(BM_MixerSegmented)->Arg(0)->Arg(1);

// Whole runs of blocks of 4 to 32 interpolated 8-bit stereo voices, as a song's channels give them:
// the time per voice-frame stays the same when the cost follows the voices that sound. Frame by
// frame (sse2) or a block at a time (avx2, avx512: each where the processor has it).
void BM_Voices(benchmark::State& state) {
  const int voices = int(state.range(0));
  CapVectorLevel(VectorLevel(state.range(1)));
  SetUpVoices({0, true, true, true, 6000, 24000 / uint32_t(voices), voices});
  for (auto _ : state) {
    RenderBlocks(kRunBlocks);
    benchmark::DoNotOptimize(mix->mixBlock[0]);
  }
  state.counters["per_voice_frame"] = benchmark::Counter(double(state.iterations()) * voices * kRunBlocks * kBlockFrames,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ResetVectorLevel();
}
BENCHMARK(BM_Voices)->ArgsProduct({{4, 8, 16, 32}, {0, 1, 2}});

// One routine alone over the sixteen voices, kRunBlocks blocks each: the time per voice-frame.
// The steps spread from 0.14 to 0.48 samples per frame (interpolated) or 1.1 to 2.8 (plain), so
// that the fraction carries at irregular frames, as in real songs; linear: the voices of those
// steps read between their samples.
void BM_Routine(benchmark::State& state, VoiceSet set, bool first, VectorLevel level) {
  CapVectorLevel(level);
  set.frequency = set.interpolate ? 6000 : 50000;
  set.spacing = set.interpolate ? 1000 : 5000;
  SetUpVoices(set);
  RenderRoutine routine = RoutineFor(mix->voice[0].mode, mix->voice[0].mode, first);
  for (auto _ : state) {
    for (int c = 0; c < kVoices; ++c) routine(c, mix->mixBlock, kRunBlocks);
    benchmark::DoNotOptimize(mix->mixBlock[0]);
  }
  state.counters["per_voice_frame"] = benchmark::Counter(double(state.iterations()) * kVoices * kRunBlocks * kBlockFrames,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ResetVectorLevel();
}

std::string RoutineName(const VoiceSet& set, bool first, VectorLevel level) {
  return std::string("BM_Routine/") + (set.kind & kMode16Bit ? "16-bit" : "8-bit") +
         (set.interpolate ? "_interpolated" : "_plain") + (set.linear ? "_linear" : "") +
         (set.stereo ? "_stereo" : "_mono") +
         (set.kind == kModeSurround ? "_surround" : "") + (set.centred ? "_centred" : "") +
         (set.flat ? "_flat" : "_segmented") +
         (first ? "_storing" : "_adding") + "_" + VectorLevelName(level);
}

void RegisterRoutines() {
  for (bool flat : {true, false}) {
    for (bool stereo : {true, false}) {
      for (uint16_t kind : {uint16_t(0), kMode16Bit, kModeSurround}) {
        if (kind == kModeSurround && !stereo) continue;  // mono has no surround routine
        for (bool interpolate : {true, false}) {
          for (bool centred : {false, true}) {
            if (centred && (!stereo || kind == kModeSurround)) continue;
            // Adding or storing, at each vector level the processor has.
            for (int variant = 0; variant < 4; ++variant) {
              for (VectorLevel level : {VectorLevel::kSse2, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
                if (level > ProcessorVectorLevel()) continue;
                bool first = variant & 1;
                VoiceSet set{kind, interpolate, stereo, flat};
                set.centred = centred;
                set.linear = variant & 2;
                benchmark::RegisterBenchmark(RoutineName(set, first, level).c_str(), BM_Routine, set, first, level);
              }
            }
          }
        }
      }
    }
  }
}

// A half of 2000 frames in conventional memory, as the demo's buffer size gives.
constexpr uint16_t kHalfFrames = 2000;
constexpr platform::FarPtr kHalf{0x5000, 0};
constexpr platform::FarPtr kOtherHalf{0x7000, 0};

void SetUpOutput(uint8_t outputMode) {
  testing::BootSong(testing::Format::Xm, kVoices);
  mix->outputMode = outputMode;
  for (int i = 0; i < 2 * kBlockFrames; ++i) mix->mixBlock[i] = (i * 5003) % 90000 - 45000;
  for (uint32_t i = 0; i < 4u * kHalfFrames; ++i) platform::PokeB(platform::Offset(kHalf, uint16_t(i)), uint8_t(i * 7));
}

std::string Layout(bool stereo) { return stereo ? "stereo" : "mono"; }

void BM_StoreBlock(benchmark::State& state) {
  bool stereo = state.range(0);
  SetUpOutput(stereo ? 1 : 3);
  for (auto _ : state) benchmark::DoNotOptimize(StoreBlock(kHalf, 0));
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * kBlockFrames, benchmark::Counter::kIsRate);
  state.SetLabel(Layout(stereo));
}
BENCHMARK(BM_StoreBlock)->Arg(1)->Arg(0);

void BM_NarrowHalf(benchmark::State& state) {
  bool stereo = state.range(0);
  SetUpOutput(stereo ? 0 : 2);
  for (auto _ : state) {
    NarrowHalf(kHalf, kOtherHalf, kHalfFrames);
    benchmark::DoNotOptimize(*platform::RealPtr(kOtherHalf));
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * kHalfFrames, benchmark::Counter::kIsRate);
  state.SetLabel(Layout(stereo));
}
BENCHMARK(BM_NarrowHalf)->Arg(1)->Arg(0);

void BM_SmoothHalf(benchmark::State& state) {
  bool stereo = state.range(0);
  SetUpOutput(stereo ? 1 : 3);
  mix->filterPasses = 1;
  for (auto _ : state) {
    SmoothHalf(kHalf, kHalfFrames, kOtherHalf);
    benchmark::DoNotOptimize(*platform::RealPtr(kHalf));
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * kHalfFrames, benchmark::Counter::kIsRate);
  state.SetLabel(Layout(stereo) + ", one pass");
}
BENCHMARK(BM_SmoothHalf)->Arg(1)->Arg(0);

void BM_RenderSong(benchmark::State& state, fs::path file, bool tracker) {
  uint32_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    PlayerSetRules(tracker ? 1 : 0);
    if (testing::LoadModule(file.parent_path().string(), file.filename().string()) != 0) {
      state.SkipWithError("load failed");
      break;
    }
    testing::StartLoadedSong(44100, 1);
    state.ResumeTiming();
    frames = testing::RenderSong(44100 * 60 * 20);
  }
  state.counters["song_seconds"] = double(frames) / 44100;
}

void RegisterSongs() {
  std::vector<fs::path> songs;
  for (const auto& entry : fs::directory_iterator(QUORV_CORPUS_DIR)) {
    if (entry.path().extension() == ".xm") songs.push_back(entry.path());
  }
  fs::path demo = fs::path(QUORV_DATA_DIR) / "demomus.xm";
  if (fs::exists(demo)) songs.push_back(demo);
  for (const fs::path& file : songs) {
    for (bool tracker : {false, true}) {
      std::string name = "BM_RenderSong/" + file.filename().string() + (tracker ? "/tracker" : "");
      benchmark::RegisterBenchmark(name.c_str(), BM_RenderSong, file, tracker)->Unit(benchmark::kMillisecond)->Iterations(3);
    }
  }
}

}  // namespace
}  // namespace zrv

int main(int argc, char** argv) {
  zrv::OwnInstance instance;  // what the benchmarks run on
  benchmark::Initialize(&argc, argv);
  zrv::RegisterRoutines();
  zrv::RegisterSongs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
