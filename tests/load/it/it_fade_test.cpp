// IT's fade-out as the voice's volume shows it tick by tick: when a released note starts to fade
// (at once without a volume envelope or with a looping one, else where the envelope ends), that an
// envelope's end fades a note still held, that the step is taken on the tick of the release
// itself, and that envelope carry hands nothing on from a voice that has stopped. The moments are
// those openmpt123 renders of the same songs.
#include <gtest/gtest.h>

#include <vector>

#include "it_song.h"
#include "platform/machine.h"
#include "player/mix/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using itfix::Cell;

constexpr uint8_t kOn = 1, kLoop = 2, kSustain = 4, kCarry = 8;
constexpr int kNoteOff = 255;
constexpr int kReleaseRow = 4;
constexpr int kEnvelopeEnd = 17;  // the envelope's last tick
constexpr int kLastValue = 32;    // and its value there

// Note 60 at row 0 of a looped square at speed 1 (a row a tick), and a note off at row 4 when
// released; the volume envelope falls from 64 at tick 1 to 32 at tick 17; a fadeout of 32 takes
// 32 ticks from full to silence.
itfix::Module FadeSong(uint8_t envelopeFlags, bool released, uint16_t fadeout = 32) {
  itfix::Module m;
  m.flags |= 4;
  m.speed = 1;
  m.samples = {itfix::Sample::LoopedSquare()};
  itfix::Instrument in = itfix::Instrument::Of(1);
  in.fadeout = fadeout;
  in.volume = {envelopeFlags, 0, 1, 1, 1, {{0, 64}, {1, 64}, {kEnvelopeEnd, kLastValue}}};
  m.instruments = {in};
  m.patterns[0].rows = 64;
  m.patterns[0].cells = {Cell{0, 0, 60, 1}};
  if (released) m.patterns[0].cells.push_back(Cell{kReleaseRow, 0, kNoteOff});
  return m;
}

// The voice's volume (0..64) after each of the first ticks; entry t is the tick of row t.
std::vector<int> VolumeAtEachTick(const itfix::Module& m, int ticks) {
  itfix::StartSong(m);
  std::vector<int> out;
  for (int t = 0; t < ticks; ++t) {
    testing::Tick();
    out.push_back(mix->voice[0].active ? mix->voiceVolume[0] : 0);
  }

  return out;
}

// The first tick from which the volume stays 0.
int SilentFrom(const std::vector<int>& volumes) {
  int t = int(volumes.size());
  while (t > 0 && volumes[size_t(t - 1)] == 0) --t;
  return t;
}

TEST(ItFade, AReleasedNoteFadesAtOnceOnlyWithoutAnEnvelopeOrWithALoopingOne) {
  struct Case {
    const char* what;
    uint8_t flags;
    int atRelease;   // the volume on the tick of the note off
    int fadeFirst;   // the tick of the fade's first step
  };
  // Fading at once, the release's own tick takes the first step (of 32) off the full volume. A
  // sustained envelope goes on from its sustain at tick 1 to its end, heard unfaded, and fades
  // from the tick after.
  const Case cases[] = {
      {"no envelope", 0, 62, kReleaseRow},
      {"a looping envelope", kOn | kLoop, 62, kReleaseRow},
      {"a sustained envelope", kOn | kSustain, 64, kReleaseRow + kEnvelopeEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> v = VolumeAtEachTick(FadeSong(c.flags, true), 80);
    EXPECT_EQ(v[kReleaseRow - 1], 64);
    EXPECT_EQ(v[kReleaseRow], c.atRelease);
    EXPECT_EQ(SilentFrom(v), c.fadeFirst + 31);  // the 32nd step
  }
}

TEST(ItFade, ASustainedEnvelopeReachesItsEndUnfaded) {
  const std::vector<int> v = VolumeAtEachTick(FadeSong(kOn | kSustain, true), 80);
  const size_t end = kReleaseRow + kEnvelopeEnd - 1;
  EXPECT_EQ(v[end - 8], (64 + kLastValue) / 2);
  EXPECT_EQ(v[end], kLastValue);
  EXPECT_EQ(v[end + 1], kLastValue - 1);
}

TEST(ItFade, AnEnvelopesEndFadesANoteThatIsHeld) {
  const std::vector<int> plain = VolumeAtEachTick(FadeSong(kOn, false), 80);
  EXPECT_EQ(plain[kEnvelopeEnd], kLastValue);
  EXPECT_EQ(SilentFrom(plain), kEnvelopeEnd + 1 + 31);
  // Without a fadeout it holds the end value.
  const std::vector<int> held = VolumeAtEachTick(FadeSong(kOn, false, 0), 80);
  EXPECT_EQ(held.back(), kLastValue);
  // A held sustain never reaches the end.
  const std::vector<int> sustained = VolumeAtEachTick(FadeSong(kOn | kSustain, false), 80);
  EXPECT_EQ(sustained.back(), 64);
}

// Notes at rows 0 and 40 of an instrument whose carried envelope falls from 64 to 32 over 16
// ticks, on a sample of 4000 frames played once or looped.
itfix::Module CarrySong(bool looped) {
  itfix::Module m = FadeSong(kOn | kCarry, false, 0);
  itfix::Sample& s = m.samples[0];
  s.data.clear();
  for (int i = 0; i < 4000; ++i) s.data.push_back(i % 64 < 32 ? 0x40 : 0xC0);
  s.flags = looped ? 0x10 : 0;
  s.loopEnd = looped ? 4000 : 0;
  m.instruments[0].volume.nodes = {{0, 64}, {16, 32}};
  m.patterns[0].cells.push_back(Cell{40, 0, 60, 1});
  return m;
}

// The voice's volume a tick after the second note, the song rendered (so that the sample played
// once ends, at 8363 Hz in about 24 ticks of 882 frames).
int VolumeAfterSecondNote(bool looped) {
  itfix::StartSong(CarrySong(looped));
  testing::Render(42 * 882);
  return mix->voiceVolume[0];
}

TEST(ItFade, EnvelopeCarryHandsNothingOnFromAStoppedVoice) {
  EXPECT_GE(VolumeAfterSecondNote(false), 60);         // its envelope from the start
  EXPECT_EQ(VolumeAfterSecondNote(true), kLastValue);  // carried on past its end
}

}  // namespace
}  // namespace zrv
