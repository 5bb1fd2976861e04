// Two machines with their players bound to one thread in turns: each plays what it plays alone,
// and with nothing bound a state cannot be reached at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/soundblaster.h"
#include "player/control/context.h"
#include "player/control/player.h"
#include "player/mem/errors.h"
#include "tests/device_fixture.h"

namespace {

using namespace platform;
using namespace zrv;

constexpr Nanos kTurn = kNanosPerSecond / 10;
// Fifteen turns of a tenth make 1.5 seconds a side, clear of the one second of stereo samples
// demanded below.
constexpr int kTurns = 15;

// The count is in frames of two samples, hence twice as many values.
void Keep(void* into, const int16_t* frames, uint32_t count, uint32_t) {
  auto& heard = *static_cast<std::vector<int16_t>*>(into);
  heard.insert(heard.end(), frames, frames + 2 * count);
}

// A machine, its player and what its card played.
struct Side {
  Machine machine;
  PlayerContext context;
  std::vector<int16_t> heard;
};

// The sink keeps the address of heard, so the side lives on the heap and stays put when its
// pointer is returned. The binding ends with the function, leaving the side unbound until its next
// turn.
std::unique_ptr<Side> Started(const std::string& song, const std::string& profile) {
  auto side = std::make_unique<Side>();
  Binding binding(BoundTo(side->machine, side->context));
  soundtest::BootProfile(profile);
  AddSoundSink(Keep, &side->heard);
  PlayerInit();
  PlayerLoadModule(std::string(QUORV_CORPUS_DIR "/") + song);
  EXPECT_EQ(PlayerError, 0) << song << ": " << PlayerErrorText(PlayerError);
  uint16_t mode = 1, minRate, maxRate, limited;
  PlayerSelectOutput(mode, minRate, maxRate);
  PlayerSetMixRate(22050, limited);
  PlayerSetAmplification(114);
  PlayerStart();
  return side;
}

void Turn(Side& side) {
  Binding binding(BoundTo(side.machine, side.context));
  RunUntil(Now() + kTurn);
  // Flushed while this side is still bound, so that its sink has the frames of the turn.
  SoundBlasterFlush();
}

TEST(BoundInstances, TwoInTurnsOnOneThreadEachPlayWhatTheyPlayAlone) {
  auto a = Started("tdz3.mod", "card=sb16");
  auto b = Started("xyce-dans_la_rue.xm", "card=sbpro");
  for (int t = 0; t < kTurns; ++t) {
    Turn(*a);
    Turn(*b);
  }
  auto aloneA = Started("tdz3.mod", "card=sb16");
  for (int t = 0; t < kTurns; ++t) Turn(*aloneA);
  auto aloneB = Started("xyce-dans_la_rue.xm", "card=sbpro");
  for (int t = 0; t < kTurns; ++t) Turn(*aloneB);

  ASSERT_GT(aloneA->heard.size(), 2u * 22050);
  EXPECT_NE(aloneA->heard, aloneB->heard);  // so that one song leaking into the other would show
  // Compared inside EXPECT_TRUE so that a failure prints two sizes and not every sample.
  EXPECT_TRUE(a->heard == aloneA->heard) << a->heard.size() << " frames against " << aloneA->heard.size();
  EXPECT_TRUE(b->heard == aloneB->heard) << b->heard.size() << " frames against " << aloneB->heard.size();
  EXPECT_EQ(a->context.song.lastChannel, aloneA->context.song.lastChannel);
  // The two songs differ in their last channel, so a shared song state would show here as well.
  EXPECT_NE(a->context.song.lastChannel, b->context.song.lastChannel);
}

// Each statement runs in a child process, so neither its end nor the empty binding touches this
// one.
TEST(BoundInstancesDeathTest, AStateReachedWithNothingBoundStopsTheProgram) {
  EXPECT_DEATH(
      {
        Binding none({});
        RunUntil(Now() + kTurn);
      },
      "");
  EXPECT_DEATH(
      {
        Binding none({});
        PlayerError = 1;
      },
      "");
}

}  // namespace
