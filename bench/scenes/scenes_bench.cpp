// The drawing work of one frame of every effect scene: everything a frame does except the retrace
// wait and the copy to the screen (the clear or restore that follows the copy is included). The
// picture scenes draw nothing per frame; their frames are the wait and the copy alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gfx/pcx.h"
#include "gfx/primitives.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "scenes/common.h"
#include "scenes/scenes.h"

namespace {

using platform::FarPtr;

// Called before any scene is set up: the bare picture names are looked up from the data directory,
// the rotations need the degree tables, and the fixed seed gives each benchmark the same random
// sequence.
void BootMachine() {
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  platform::DosSetCurrentDirectory(QUORV_DATA_DIR);
  gfx::BuildDegreeTables();
  gfx::RandomSeed = 0;
}

// The show's picture when the build made it, else a stand-in pattern with transparent holes.
void LoadOrPattern(const char* name, FarPtr dest, uint32_t bytes, uint16_t side) {
  gfx::Palette pal;
  // Only a side of 256 means a square picture; any other value gives 320 by 200.
  uint16_t width = side == 256 ? 256 : 320, height = side == 256 ? 256 : 200;
  if (gfx::ReadPcx(name, dest, bytes, width, width, height, 0, 0, pal) == 0) return;
  uint8_t* p = gfx::Pixels(dest);
  // Seven bytes of zero, then fourteen of pattern: i = 0 to 6 give 0, i = 7 gives 91, and i = 21
  // starts the next hole. All bytes are written, so nothing of a failed read remains.
  for (uint32_t i = 0; i < bytes; ++i) p[i] = (i / 7) % 3 == 0 ? 0 : uint8_t(i * 13);
}

// With wrap, 360 itself is still drawn and only a larger value returns to 0: step 2 runs 358, 360,
// 0. Without wrap the angle runs on through the full 16 bits, 65535 being followed by 0.
void Angle(uint16_t& a, uint16_t step, bool wrap) {
  a = uint16_t(a + step);
  if (wrap && a > 360) a = 0;
}

void BM_Flames(benchmark::State& state) {
  BootMachine();
  scenes::FlamesBegin();
  // Both angles advance by 1 a frame, so they stay 198 apart; the first frame draws with 1 and
  // 199.
  uint16_t a = 0, b = 198;
  for (auto _ : state) {
    Angle(a, 1, false);
    Angle(b, 1, false);
    scenes::FlamesDraw(a, b);
    // Reading a pixel of the result keeps the compiler from dropping the drawing as unused.
    benchmark::DoNotOptimize(gfx::Pixels(scenes::flameState.composite)[32160]);
  }
  scenes::FlamesEnd();
}
BENCHMARK(BM_Flames);

void BM_Tunnel(benchmark::State& state) {
  BootMachine();
  scenes::TunnelPrecalc();
  scenes::TunnelState& s = scenes::tunnelState;
  // Both buffers are set up by hand here, and the texture must be allocated before LoadOrPattern
  // writes through its pointer.
  s.TunnelTexture = scenes::Allocate(scenes::kTunnelTextureBytes);
  s.frame = scenes::Allocate(gfx::kPixelBufferBytes);
  LoadOrPattern("fugtext.pcx", s.TunnelTexture, scenes::kTunnelTextureBytes, 256);
  uint16_t t = 0;
  for (auto _ : state) {
    Angle(t, 2, false);
    scenes::TunnelDraw(t);
    benchmark::DoNotOptimize(gfx::Pixels(s.frame)[32160]);
  }
  scenes::TunnelEnd();
}
BENCHMARK(BM_Tunnel);

void BM_Wire(benchmark::State& state) {
  BootMachine();
  scenes::WireBegin();
  uint16_t a = 0;
  for (auto _ : state) {
    Angle(a, 2, true);
    scenes::WireDraw(a);
    benchmark::DoNotOptimize(gfx::Pixels(scenes::wireState.frame)[32160]);
    // The clear comes after the pixel is read and inside the timed loop, as part of the frame's
    // cost. Without it the next draw would land on top of this one.
    scenes::FillBuffer(scenes::wireState.frame, 0);
  }
  scenes::WireEnd();
}
BENCHMARK(BM_Wire);

void BM_Stars(benchmark::State& state) {
  BootMachine();
  scenes::StarsBegin();
  for (auto _ : state) {
    scenes::StarsDraw(2);
    benchmark::DoNotOptimize(gfx::Pixels(scenes::starState.frame)[32160]);
    scenes::FillBuffer(scenes::starState.frame, 0);
  }
  scenes::StarsEnd();
}
BENCHMARK(BM_Stars);

void BM_DotsB(benchmark::State& state) {
  BootMachine();
  scenes::DotsBBegin();
  uint16_t a = 0;
  for (auto _ : state) {
    Angle(a, 2, true);
    scenes::DotsBDraw(a);
    benchmark::DoNotOptimize(gfx::Pixels(scenes::ballState.frame)[32160]);
    scenes::FillBuffer(scenes::ballState.frame, 0);
  }
  scenes::DotsBEnd();
}
BENCHMARK(BM_DotsB);

// The draw routine is a template argument, so the plain and the morphing sphere share the same
// set-up, angle steps and clear, and their times can be compared directly.
template <void (*Draw)(uint16_t)>
void BM_DotsA(benchmark::State& state) {
  BootMachine();
  scenes::DotsABegin();
  uint16_t a = 0;
  for (auto _ : state) {
    Angle(a, 1, true);
    Draw(a);
    benchmark::DoNotOptimize(gfx::Pixels(scenes::sphereState.frame)[32160]);
    scenes::FillBuffer(scenes::sphereState.frame, 0);
  }
  scenes::DotsAEnd();
}
BENCHMARK(BM_DotsA<scenes::DotsADraw>)->Name("BM_DotsA");
BENCHMARK(BM_DotsA<scenes::DotsAMorphDraw>)->Name("BM_Morph");

// Allocates, fills and releases the three buffers itself. Each frame is drawn into work, which is
// then restored from background rather than cleared.
void BM_Greet(benchmark::State& state) {
  BootMachine();
  scenes::GreetState& s = scenes::greetState;
  s.work = scenes::Allocate(gfx::kPixelBufferBytes);
  s.text = scenes::Allocate(gfx::kPixelBufferBytes);
  s.background = scenes::Allocate(gfx::kPixelBufferBytes);
  LoadOrPattern("fr-greet.pcx", s.background, gfx::kPixelBufferBytes, 320);
  LoadOrPattern("greetext.pcx", s.text, gfx::kPixelBufferBytes, 320);
  // The first frame needs the background in place already; later frames get it from the copy at
  // the end of the loop.
  gfx::BlockCopy(s.background, s.work, gfx::kPixelBufferBytes);
  for (auto _ : state) {
    scenes::GreetDraw();
    benchmark::DoNotOptimize(gfx::Pixels(s.work)[32160]);
    gfx::BlockCopy(s.background, s.work, gfx::kPixelBufferBytes);
  }
  scenes::Release(s.work, gfx::kPixelBufferBytes);
  scenes::Release(s.text, gfx::kPixelBufferBytes);
  scenes::Release(s.background, gfx::kPixelBufferBytes);
}
BENCHMARK(BM_Greet);

// The primitives behind those frames: the blurs on a busy pattern, where every pixel takes its
// step, and on black, where whole stretches keep the running value; on each vector unit the
// processor has (the argument: 0 plain, 1 SSE2, 2 AVX-512).
template <void (*Blur)(uint8_t*), bool kBlack>
void BM_Blur(benchmark::State& state) {
  const auto units = gfx::BlurUnits(state.range(0));
  // UseBlurUnits returns the units really in use, so a different answer means the processor lacks
  // those asked for. After SkipWithError the loop below runs no iterations.
  if (gfx::UseBlurUnits(units) != units) state.SkipWithError("not on this processor");
  std::vector<uint8_t> buf(gfx::kPixelBufferBytes);
  // Since 7 is odd, i * 7 passes through all 256 byte values before repeating: i = 36 gives 252
  // and i = 37 gives 3.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = kBlack ? 0 : uint8_t(i * 7);
  for (auto _ : state) {
    Blur(buf.data());
    benchmark::DoNotOptimize(buf[32160]);
  }
  // The choice of units outlives this function, so it is set back to the highest for whatever runs
  // next.
  gfx::UseBlurUnits(gfx::BlurUnits::kAvx512);
}
BENCHMARK(BM_Blur<gfx::BlurCross, false>)->Name("BM_BlurCross")->DenseRange(0, 2);
BENCHMARK(BM_Blur<gfx::TrailBlur4, false>)->Name("BM_TrailBlur4")->DenseRange(0, 2);
BENCHMARK(BM_Blur<gfx::TrailBlur8, false>)->Name("BM_TrailBlur8")->DenseRange(0, 2);
BENCHMARK(BM_Blur<gfx::BlurCross, true>)->Name("BM_BlurCross/black")->DenseRange(0, 2);
BENCHMARK(BM_Blur<gfx::TrailBlur4, true>)->Name("BM_TrailBlur4/black")->DenseRange(0, 2);
BENCHMARK(BM_Blur<gfx::TrailBlur8, true>)->Name("BM_TrailBlur8/black")->DenseRange(0, 2);

void BM_RotateChain561(benchmark::State& state) {
  gfx::BuildDegreeTables();
  std::vector<gfx::Point3> model(561), work(561), copy(561);
  // The three different periods spread the points over a box, x from -50 to 49, y from -38 to 38,
  // z from -25 to 25. Point 100, for example, is (-50, -15, 24).
  for (size_t k = 0; k < model.size(); ++k) model[k] = {int16_t(k % 100 - 50), int16_t(k % 77 - 38), int16_t(k % 51 - 25)};
  uint16_t a = 0;
  for (auto _ : state) {
    Angle(a, 1, true);
    gfx::RotateChain(model.data(), work.data(), copy.data(), 561, a);
    benchmark::DoNotOptimize(work[7].x);
  }
}
BENCHMARK(BM_RotateChain561);

// Set-up work, for comparison: the tables built before the show starts.
void BM_BuildDegreeTables(benchmark::State& state) {
  for (auto _ : state) gfx::BuildDegreeTables();
}
BENCHMARK(BM_BuildDegreeTables);

void BM_TunnelPrecalc(benchmark::State& state) {
  BootMachine();
  for (auto _ : state) {
    scenes::TunnelPrecalc();
    // Ends each build before the next one starts; this is timed along with the build.
    scenes::TunnelEnd();
  }
}
BENCHMARK(BM_TunnelPrecalc);

}  // namespace

int main(int argc, char** argv) {
  platform::Machine machine;  // what the benchmarks draw on
  // The benchmarks name no machine when they boot, so one must be bound first. Declared after the
  // machine, the binding is destroyed before it.
  platform::Binding binding({&machine});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
