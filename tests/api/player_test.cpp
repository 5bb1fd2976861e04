#include <gtest/gtest.h>
#include <zrv/zrv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/render_all.h"
#include "tests/fixture_bytes.h"
#include "tests/load/xm_fixture.h"

namespace {

const std::string kCorpus = QUORV_CORPUS_DIR;

std::string Corpus(const std::string& name) { return kCorpus + "/" + name; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using apitest::RenderAll;

// Two renders of `channels` interleaved samples a frame agree; if not, where they first differ.
::testing::AssertionResult SameFrames(const std::vector<int16_t>& got, const std::vector<int16_t>& want,
                                      int channels) {
  const size_t c = size_t(channels);
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (g == got.end() && w == want.end()) return ::testing::AssertionSuccess();
  const size_t frame = size_t(g - got.begin()) / c;
  auto values = [&](const std::vector<int16_t>& v) {
    std::string text;
    for (size_t i = frame * c; i < frame * c + c; ++i) {
      text += (text.empty() ? "" : ", ") + (i < v.size() ? std::to_string(v[i]) : std::string("none"));
    }
    return "(" + text + ")";
  };
  return ::testing::AssertionFailure() << "frame " << frame << " differs: " << values(got) << " against "
                                       << values(want) << " (" << got.size() / c << " frames against "
                                       << want.size() / c << ")";
}

uint64_t Fnv1a(const std::vector<int16_t>& samples) {
  uint64_t h = 0xcbf29ce484222325;
  for (int16_t s : samples) {
    for (int shift : {0, 8}) {
      h ^= uint8_t(uint16_t(s) >> shift);
      h *= 0x100000001b3;
    }
  }
  return h;
}

// Before the library, a render held the card's whole buffer of silence first; these are the
// checksums of the 131072 frames after it, as the player wrote them then (with the amplification
// it took from the channel count then: 42 up to 4 channels, 114 for 8, 366 for 22).
struct Reference {
  const char* file;
  const char* machine;
  int mode;
  bool interpolate;
  int amplification;
  uint64_t fnv;
};
constexpr Reference kReferences[] = {
    {"tdz3.mod", "", 1, true, 42, 0x8c2bdeb5fee16b58},
    {"xyce-dans_la_rue.xm", "", 1, true, 366, 0x0440f51e0a093eaa},
    {"sonic_boom.669", "", 1, true, 114, 0x11626ab816402667},
    {"tempo.mtm", "", 1, true, 42, 0x0b47775e0deb1dd6},
    {"tdz3.mod", "", 3, false, 42, 0x1e049b6b90debc68},                // 16-bit mono: one channel
    {"xyce-dans_la_rue.xm", "card=sbpro", 0, true, 366, 0xf97781febc9f88dc},  // 8-bit, widened
};

// The vector level ZRV_SIMD asks the mixer for, when the processor lacks it: its renders would be
// those of a lower level, which that level's own run checks.
const char* VectorLevelMissing() {
  const char* asked = std::getenv("ZRV_SIMD");
  if (asked == nullptr) return nullptr;
  __builtin_cpu_init();
  const bool missing = (std::string(asked) == "avx2" && !__builtin_cpu_supports("avx2")) ||
                       (std::string(asked) == "avx512" && !(__builtin_cpu_supports("avx512f") &&
                                                            __builtin_cpu_supports("avx512cd") &&
                                                            __builtin_cpu_supports("avx512bw")));
  return missing ? asked : nullptr;
}

TEST(Player, RendersWhatThePlayerRenderedBeforeItsBufferWasSkipped) {
  if (const char* level = VectorLevelMissing()) GTEST_SKIP() << "the processor has no " << level;
  for (const Reference& r : kReferences) {
    SCOPED_TRACE(std::string(r.file) + " " + r.machine + " mode " + std::to_string(r.mode));
    zrv::Settings s;
    s.machine = r.machine;
    s.mode = zrv::OutputMode(r.mode);
    s.interpolate = r.interpolate;
    s.amplification = r.amplification;
    zrv::Player p = zrv::Player::FromFile(Corpus(r.file), s);
    std::vector<int16_t> frames = RenderAll(p, 131072);
    EXPECT_EQ(frames.size(), 131072u * size_t(p.Channels()));
    EXPECT_EQ(Fnv1a(frames), r.fnv);
  }
}

TEST(Player, PlayersOnTwoThreadsRenderWhatEachRendersAlone) {
  const std::vector<uint8_t> bytes = ReadFile(Corpus("tdz3.mod"));
  auto fromFile = [] { return zrv::Player::FromFile(Corpus("xyce-dans_la_rue.xm")); };
  auto fromMemory = [&bytes] { return zrv::Player::FromMemory(bytes.data(), bytes.size()); };
  zrv::Player a = fromFile(), b = fromMemory();
  const std::vector<int16_t> aloneA = RenderAll(a, 600000), aloneB = RenderAll(b);

  zrv::Player c = fromFile(), d = fromMemory();
  std::vector<int16_t> threadC, threadD;
  std::thread t1([&] { threadC = RenderAll(c, 600000); });
  std::thread t2([&] { threadD = RenderAll(d); });
  t1.join();
  t2.join();
  EXPECT_TRUE(SameFrames(threadC, aloneA, c.Channels()));
  EXPECT_TRUE(SameFrames(threadD, aloneB, d.Channels()));

  // Two players on one thread, in turns, as well.
  zrv::Player e = fromFile(), f = fromMemory();
  std::vector<int16_t> turnsE, turnsF, block(2 * 1000);
  for (bool more = true; more;) {
    more = false;
    for (auto [player, out] : {std::pair{&e, &turnsE}, std::pair{&f, &turnsF}}) {
      size_t want = std::min<size_t>(1000, 600000 - std::min<size_t>(out->size() / 2, 600000));
      size_t n = want ? player->Render(block.data(), want) : 0;
      out->insert(out->end(), block.begin(), block.begin() + long(2 * n));
      more = more || n > 0;
    }
  }
  EXPECT_TRUE(SameFrames(turnsE, aloneA, e.Channels()));
  EXPECT_TRUE(SameFrames(turnsF, aloneB, f.Channels()));
}

TEST(Player, EveryFileLoadsFromMemoryAsFromItsFile) {
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> bytes = ReadFile(entry.path().string());
    zrv::Player file = zrv::Player::FromFile(entry.path().string());
    zrv::Player memory = zrv::Player::FromMemory(bytes.data(), bytes.size());
    EXPECT_EQ(memory.Describe().format, file.Describe().format);
    EXPECT_TRUE(SameFrames(RenderAll(memory, 50000), RenderAll(file, 50000), file.Channels()));
  }
}

// An untagged 15-sample MOD whose song name starts as a 669 file does: "if".
std::vector<uint8_t> ModNamedIf() {
  std::vector<uint8_t> mod(600 + 1024, 0);
  std::copy_n("if it were a mod", 16, mod.begin());
  std::copy_n("snare drum", 10, mod.begin() + 20 + 30 * 3);  // where a 669 keeps its sample count
  mod[470] = 1;                                              // song length
  mod[471] = 127;                                            // restart byte
  return mod;
}

// Bytes in memory are what they say they are; bytes that say nothing, or a 669 that is none, are
// taken for an untagged MOD.
TEST(Player, ABufferIsWhatItsBytesSayElseAnUntaggedMod) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* format;
  };
  const Case cases[] = {
      {"an XM", ReadFile(Corpus("xyce-dans_la_rue.xm")), "FastTracker 2 XM 1.04"},
      {"a tagged MOD", ReadFile(Corpus("tdz3.mod")), "TakeTracker MOD TDZ3, 3 channels"},
      {"an untagged MOD", ReadFile(std::string(QUORV_FUZZ_SEEDS_DIR) + "/mod-15.mod"), "15-sample MOD"},
      {"a MOD named as a 669 starts", ModNamedIf(), "15-sample MOD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(zrv::Player::FromMemory(c.bytes.data(), c.bytes.size()).Describe().format, c.format);
  }
}

// A tick lasts 2.5 s / tempo.
double TickSeconds(const zrv::Player& p) { return 2.5 / std::max(p.Where().tempo, 1); }

TEST(Player, TheDurationIsTheLengthOfTheWholeRender) {
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    zrv::Player p = zrv::Player::FromFile(entry.path().string());
    const double seconds = p.Describe().seconds;
    if (!std::isfinite(seconds)) {  // such a song would render forever
      ADD_FAILURE() << "duration " << seconds;
      continue;
    }
    const double rendered = double(RenderAll(p).size() / size_t(p.Channels())) / p.Rate();
    EXPECT_TRUE(p.Ended());
    EXPECT_NEAR(seconds, rendered, TickSeconds(p));
    EXPECT_LT(seconds, 600);
  }
}

TEST(Player, ASampleFileWhoseSampleLoopsSoundsForEver) {
  zrv::Player looped = zrv::Player::FromFile(std::string(QUORV_FUZZ_SEEDS_DIR) + "/looped.xi");
  EXPECT_TRUE(std::isinf(looped.Describe().seconds));
  EXPECT_EQ(RenderAll(looped, 200000).size(), 200000u * size_t(looped.Channels()));
  EXPECT_FALSE(looped.Ended());
  zrv::Player once = zrv::Player::FromFile(std::string(QUORV_FUZZ_SEEDS_DIR) + "/plain.xi");
  EXPECT_TRUE(std::isfinite(once.Describe().seconds));
}

TEST(Player, ASongThatJumpsBackEndsThereAndRepeatPlaysTheLoopAgain) {
  for (const char* file : {"ponylips.mod", "zob-the-zob.mod", "mm2flash.s3m"}) {
    SCOPED_TRACE(file);
    zrv::Player once = zrv::Player::FromFile(Corpus(file));
    zrv::Settings again;
    again.repeat = 1;
    zrv::Player twice = zrv::Player::FromFile(Corpus(file), again);
    const std::vector<int16_t> first = RenderAll(once), second = RenderAll(twice);
    EXPECT_GT(second.size(), first.size() + first.size() / 10);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
    EXPECT_GT(twice.Describe().seconds, once.Describe().seconds);

    zrv::Settings forever;
    forever.repeat = -1;
    zrv::Player endless = zrv::Player::FromFile(Corpus(file), forever);
    EXPECT_TRUE(std::isinf(endless.Describe().seconds));
    EXPECT_EQ(RenderAll(endless, second.size() / 2 + 1000).size(), second.size() + 2000);
  }
}

// Three orders of one-row patterns: order 0 jumps to order 2, so order 1 is never played.
std::vector<uint8_t> OrderOneNeverPlays() {
  xmfix::Module m;
  const std::vector<uint8_t> jump = {0x98, 0x0B, 0x02, 0x80, 0x80, 0x80};  // B02 on channel 1 of 4
  const std::vector<uint8_t> empty = {0x80, 0x80, 0x80, 0x80};
  m.patterns = {xmfix::Pattern{1, jump}, xmfix::Pattern{1, empty}};
  m.songLength = 3;
  m.orders = {0, 1, 1};
  return xmfix::Build(m);
}

TEST(Player, SeekingToAnOrderOrATimeLandsThere) {
  zrv::Player p = zrv::Player::FromFile(Corpus("xyce-dans_la_rue.xm"));
  std::vector<int16_t> block(2 * 2048);
  for (int order : {20, 3, 0, 44}) {
    SCOPED_TRACE(order);
    p.SeekOrder(order);
    EXPECT_EQ(p.Where().order, order);
    p.Render(block.data(), 2048);
    EXPECT_EQ(p.Where().order, order);
  }
  for (double t : {90.0, 12.5, 0.0}) {
    SCOPED_TRACE(t);
    p.SeekSeconds(t);
    const zrv::Position at = p.Where();
    const double row = at.speed * 2.5 / at.tempo;
    EXPECT_NEAR(at.seconds, t, row);
    EXPECT_EQ(p.Render(block.data(), 2048), 2048u);
    EXPECT_NEAR(p.Where().seconds, t + 2048.0 / p.Rate(), row);
  }
  // Back at the start, the song sounds as it did the first time, tempo and tunings included.
  zrv::Player fresh = zrv::Player::FromFile(Corpus("xyce-dans_la_rue.xm"));
  const std::vector<int16_t> first = RenderAll(fresh, 200000);
  RenderAll(fresh, 3000000);
  fresh.SeekSeconds(0);
  EXPECT_TRUE(SameFrames(RenderAll(fresh, 200000), first, fresh.Channels()));
  // An order the song never reaches starts the song there, and it plays to its end; a sample
  // file has no orders and plays again from its start.
  const std::vector<uint8_t> jumpOver = OrderOneNeverPlays();
  zrv::Player skipping = zrv::Player::FromMemory(jumpOver.data(), jumpOver.size());
  skipping.SeekOrder(1);
  EXPECT_EQ(skipping.Where().order, 1);
  EXPECT_GT(RenderAll(skipping).size(), 0u);
  EXPECT_TRUE(skipping.Ended());
  zrv::Player sample = zrv::Player::FromFile(Corpus("blip.wav"));
  const size_t whole = RenderAll(sample).size();
  sample.SeekOrder(3);
  EXPECT_EQ(RenderAll(sample).size(), whole);
  // Past the end: the song is over at once.
  p.SeekSeconds(1e6);
  EXPECT_TRUE(p.Ended());
  EXPECT_EQ(p.Render(block.data(), 2048), 0u);
}

// The buffer's size moves the halves that the card plays and the refills between them, but not what
// is mixed into them: in every output mode, from the start and after a seek.
TEST(Player, EveryBufferSizeGivesTheSameFrames) {
  struct Case {
    const char* file;
    const char* machine;
    int mode;
  };
  const Case cases[] = {
      {"xyce-dans_la_rue.xm", "", 1}, {"xyce-dans_la_rue.xm", "card=sbpro", 0}, {"tdz3.mod", "", 3},
      {"mm2flash.s3m", "", 2},        {"blip8.wav", "card=sbpro", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int16_t>> renders;
    for (uint32_t bytes : {16000u, 128u, 1000u, 65535u}) {
      SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode) + ", " + std::to_string(bytes) + " bytes");
      zrv::Settings s;
      s.machine = c.machine;
      s.mode = zrv::OutputMode(c.mode);
      s.bufferBytes = bytes;
      zrv::Player p = zrv::Player::FromFile(Corpus(c.file), s);
      std::vector<int16_t> frames = RenderAll(p, 30000);
      p.SeekSeconds(0.5);
      const std::vector<int16_t> afterSeek = RenderAll(p, 30000);
      frames.insert(frames.end(), afterSeek.begin(), afterSeek.end());
      ASSERT_GT(frames.size(), 0u);
      if (!renders.empty()) {
        EXPECT_TRUE(SameFrames(frames, renders.front(), p.Channels()));
      }
      renders.push_back(std::move(frames));
    }
  }
}

// However the caller cuts its renders, it gets the same frames up to the song's end and not one
// more: in one call for the whole song, or in pieces from a single frame to more than a buffer.
TEST(Player, RendersInAnyPiecesGiveTheWholeSongOnceToItsEnd) {
  for (int mode : {1, 3}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    zrv::Settings s;
    s.mode = zrv::OutputMode(mode);
    zrv::Player whole = zrv::Player::FromFile(Corpus("pattern_jump_mtm_break.mtm"), s);
    const size_t channels = size_t(whole.Channels());
    std::vector<int16_t> once(size_t(whole.Rate()) * 60 * channels);
    once.resize(whole.Render(once.data(), once.size() / channels) * channels);
    ASSERT_TRUE(whole.Ended());
    ASSERT_GT(once.size(), 0u);

    zrv::Player pieces = zrv::Player::FromFile(Corpus("pattern_jump_mtm_break.mtm"), s);
    std::vector<int16_t> joined, piece;
    const size_t sizes[] = {1, 7, 300, 20000, 4096, 2, 129};
    for (size_t i = 0; !pieces.Ended() && joined.size() <= once.size(); ++i) {
      piece.assign(sizes[i % std::size(sizes)] * channels, 0);
      const size_t got = pieces.Render(piece.data(), piece.size() / channels);
      joined.insert(joined.end(), piece.begin(), piece.begin() + long(got * channels));
    }
    EXPECT_TRUE(SameFrames(joined, once, pieces.Channels()));
    piece.assign(64 * channels, 0);
    EXPECT_EQ(pieces.Render(piece.data(), 64), 0u);
  }
}

// The tick clock looks no further than the longest song: a song that ends later is endless to it,
// and an order it reaches later is one the song never plays, which starts the song there.
TEST(Player, TheLongestSongBoundsTheSearchForTheEndAndForAnOrder) {
  const std::string file = Corpus("xyce-dans_la_rue.xm");
  zrv::Player whole = zrv::Player::FromFile(file);
  const double seconds = whole.Describe().seconds;
  ASSERT_TRUE(std::isfinite(seconds));
  whole.SeekOrder(20);
  const double order20 = whole.Where().seconds;
  ASSERT_GT(order20, 1);
  struct Case {
    double longest;
    bool finds20;
    bool findsEnd;
  };
  for (const Case& c : {Case{order20 / 2, false, false}, Case{order20 + 1, true, false}, Case{seconds + 1, true, true}}) {
    SCOPED_TRACE(c.longest);
    zrv::Settings s;
    s.longestSongSeconds = c.longest;
    zrv::Player p = zrv::Player::FromFile(file, s);
    if (c.findsEnd) {
      EXPECT_EQ(p.Describe().seconds, seconds);
    } else {
      EXPECT_TRUE(std::isinf(p.Describe().seconds));
    }
    p.SeekOrder(20);
    EXPECT_EQ(p.Where().order, 20);
    EXPECT_EQ(p.Where().seconds, c.finds20 ? order20 : 0);
  }
}

// A 4-channel MOD of three orders, without samples, whose first row jumps over order 1.
std::vector<uint8_t> ModThatSkipsOrder1() {
  constexpr size_t kHeaderBytes = 1084, kPatternBytes = 64 * 4 * 4;
  std::vector<uint8_t> m(kHeaderBytes + 2 * kPatternBytes, 0);
  m[950] = 3;                              // song length
  m[952] = 0, m[953] = 1, m[954] = 1;      // orders: patterns 0, 1, 1
  std::copy_n("M.K.", 4, m.begin() + 1080);
  m[kHeaderBytes + 2] = 0x0B, m[kHeaderBytes + 3] = 2;  // row 0, channel 0: jump to order 2
  return m;
}

// An order the song never reaches, and a sample file's only "order", are where the song starts:
// it plays from there as from its start.
TEST(Player, SeekingAnOrderTheSongNeverPlaysStartsItThere) {
  const std::vector<uint8_t> mod = ModThatSkipsOrder1();
  zrv::Player skips = zrv::Player::FromMemory(mod.data(), mod.size());
  ASSERT_TRUE(std::isfinite(skips.Describe().seconds));
  skips.SeekOrder(1);
  EXPECT_EQ(skips.Where().order, 1);
  std::vector<int16_t> block(2 * 2048);
  EXPECT_EQ(skips.Render(block.data(), 2048), 2048u);
  EXPECT_EQ(skips.Where().order, 1);

  zrv::Player wav = zrv::Player::FromFile(Corpus("blip.wav"));
  const std::vector<int16_t> whole = RenderAll(wav);
  wav.SeekOrder(0);
  EXPECT_FALSE(wav.Ended());
  EXPECT_TRUE(SameFrames(RenderAll(wav), whole, wav.Channels()));
  EXPECT_TRUE(wav.Ended());
}

TEST(Player, BadInputIsAnErrorWithTheLoadersNumberAndText) {
  const std::vector<uint8_t> xm = ReadFile(Corpus("xyce-dans_la_rue.xm"));
  struct Case {
    const char* what;
    std::function<zrv::Player()> load;
    int code;
  };
  const std::vector<Case> cases = {
      {"an empty buffer", [] { return zrv::Player::FromMemory("", 0); }, 17},  // an untagged MOD at best
      {"a truncated module", [&xm] { return zrv::Player::FromMemory(xm.data(), 400); }, 25},
      {"a directory", [] { return zrv::Player::FromFile(kCorpus); }, 5},
      {"a missing file", [] { return zrv::Player::FromFile(kCorpus + "/missing.xm"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.load();
      ADD_FAILURE() << "loaded";
    } catch (const zrv::Error& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(std::string(e.what()).rfind("Error " + std::to_string(c.code), 0), 0u) << e.what();
    }
  }
}

// An XM whose only pattern's header says it is longer than the whole file: its data lies past the end.
std::vector<uint8_t> XmWithPatternPastTheEnd() {
  xmfix::Module m;
  m.patterns[0].data = {0x80, 0x80, 0x80, 0x80};
  std::vector<uint8_t> xm = xmfix::Build(m);
  const size_t patternHeader = 60 + m.headerSize;
  fixturebytes::Put32(xm, patternHeader, uint32_t(xm.size()));
  return xm;
}

// The first bytes of a corpus file, or all of it with one 16-bit field changed.
std::vector<uint8_t> CorpusCut(const std::string& name, size_t bytes) {
  std::vector<uint8_t> b = ReadFile(Corpus(name));
  b.resize(std::min(b.size(), bytes));
  return b;
}
std::vector<uint8_t> CorpusWith16(const std::string& name, size_t at, uint16_t value) {
  std::vector<uint8_t> b = ReadFile(Corpus(name));
  fixturebytes::Put16(b, at, value);
  return b;
}

// Bytes handed over in memory fail as the same bytes in a file of their kind's name fail: seeks past
// the end are no error of their own, and bytes of a known kind are not tried as a MOD after it.
TEST(Player, DamagedBytesFailFromMemoryAsFromTheirFile) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
  };
  const Case cases[] = {
      {"pattern-past-end.xm", XmWithPatternPastTheEnd(), 25},
      {"cut.mtm", CorpusCut("tempo.mtm", 1000), 25},
      {"cut.669", CorpusCut("sonic_boom.669", 3000), 24},
      {"adpcm.wav", CorpusWith16("blip.wav", 20, 2), 24},  // a WAV's format 2 is not plain PCM
      {"empty.mod", {}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto failure = [](const std::function<zrv::Player()>& load) -> std::pair<int, std::string> {
      try {
        load();
      } catch (const zrv::Error& e) {
        return {e.Code(), e.what()};
      }
      return {0, "loaded"};
    };
    const std::string path = xmfix::WriteTemp(c.bytes, c.name);
    const auto fromFile = failure([&] { return zrv::Player::FromFile(path); });
    const auto fromMemory = failure([&] { return zrv::Player::FromMemory(c.bytes.data(), c.bytes.size()); });
    EXPECT_EQ(fromFile.first, c.code) << fromFile.second;
    EXPECT_EQ(fromMemory, fromFile);
  }
}

// A player moved from is refused on every method, not a null pointer followed; it takes a new one.
TEST(Player, AMovedFromPlayerThrowsOnEveryMethod) {
  zrv::Player from = zrv::Player::FromFile(Corpus("tdz3.mod"));
  zrv::Player to = std::move(from);
  int16_t frames[2 * 16];
  const uint8_t noteOn[] = {0x90, 60, 100};
  const std::function<void()> calls[] = {
      [&] { from.Describe(); },        [&] { from.Rate(); },
      [&] { from.Channels(); },        [&] { from.Bits(); },
      [&] { from.Render(frames, 16); }, [&] { from.Ended(); },
      [&] { from.Where(); },           [&] { from.SeekOrder(0); },
      [&] { from.SeekSeconds(1); },    [&] { from.RowsPlayed(); },
      [&] { from.Voices(); },          [&] { from.SetMasterVolume(32); },
      [&] { from.SetChannelMuted(0, true); }, [&] { from.SetChannelMuted(-1, true); },
      [&] { from.SetMidiInput(true); }, [&] { from.SendMidi(noteOn, 3); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(calls[i](), std::logic_error);
  }
  EXPECT_EQ(to.Render(frames, 16), 16u);
  from = zrv::Player::FromFile(Corpus("blip.wav"));
  EXPECT_EQ(from.Describe().format, "WAV sample");
}

TEST(Player, SettingsOutOfRangeAreRefused) {
  auto with = [](auto change) {
    zrv::Settings s;
    change(s);
    return s;
  };
  const zrv::Settings bad[] = {
      with([](zrv::Settings& s) { s.mode = zrv::OutputMode(4); }), with([](zrv::Settings& s) { s.panning = 65; }),
      with([](zrv::Settings& s) { s.masterVolume = -1; }), with([](zrv::Settings& s) { s.repeat = -2; }),
      with([](zrv::Settings& s) { s.machine = "card=gus"; }),
      with([](zrv::Settings& s) { s.bufferBytes = 127; }), with([](zrv::Settings& s) { s.bufferBytes = 65536; }),
      with([](zrv::Settings& s) { s.longestSongSeconds = 0; }),
      with([](zrv::Settings& s) { s.longestSongSeconds = INFINITY; }),
      with([](zrv::Settings& s) { s.longestSongSeconds = NAN; }),
  };
  for (const zrv::Settings& s : bad) {
    EXPECT_THROW(zrv::Player::FromFile(Corpus("tdz3.mod"), s), std::invalid_argument);
  }
}

// An XM whose last instrument's header claims 2 GiB: the declared end of the file wraps in 32 bits,
// and the file is still one that ends too soon (once an overflow of the difference).
TEST(Player, AFileThatClaimsTwoGigabytesMoreIsTruncated) {
  xmfix::Module m;
  xmfix::Instrument empty;
  empty.headerSize = 29;
  empty.headerSizeField = 0x80000000;
  m.instruments = {empty};
  const std::vector<uint8_t> xm = xmfix::Build(m);
  zrv::Player p = zrv::Player::FromMemory(xm.data(), xm.size());
  EXPECT_TRUE(p.Describe().fileTruncated);
}

// The texts of a file are code page 437 and come out as UTF-8, whatever the format: a NUL ends a
// text, control bytes are blanks, and the blanks at the end go.
TEST(Player, ModuleTextsComeOutAsUtf8) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"Caf\x82 \x01x\x7F\xB0  ", "Caf\u00E9  x \u2591"},
      {std::string("kick\0junk", 9), "kick"},
      {"\xC9\xCD\xBB \x02", "\u2554\u2550\u2557"},
      {"  lead\t", "  lead"},
      {std::string("\0garbage", 8), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> mod = ModThatSkipsOrder1();
    fixturebytes::PutText(mod, 0, c.bytes, 20);   // the title
    fixturebytes::PutText(mod, 20, c.bytes, 22);  // the first sample's name
    const zrv::Info modInfo = zrv::Player::FromMemory(mod.data(), mod.size()).Describe();
    EXPECT_EQ(modInfo.title, c.text);
    EXPECT_EQ(modInfo.samples.at(0).name, c.text);

    xmfix::Module m;
    m.name = c.bytes;
    xmfix::Instrument named;
    named.name = c.bytes;
    named.headerSize = 29;
    m.instruments = {named};
    const std::vector<uint8_t> xm = xmfix::Build(m);
    const zrv::Info xmInfo = zrv::Player::FromMemory(xm.data(), xm.size()).Describe();
    EXPECT_EQ(xmInfo.title, c.text);
    EXPECT_EQ(xmInfo.instruments.at(0), c.text);
  }
}

TEST(Player, DescribesTheSong) {
  zrv::Player xm = zrv::Player::FromFile(Corpus("xyce-dans_la_rue.xm"));
  const zrv::Info& info = xm.Describe();
  EXPECT_EQ(info.format, "FastTracker 2 XM 1.04");
  EXPECT_EQ(info.title, "Dans la rue");
  EXPECT_EQ(info.channels, 22);
  EXPECT_EQ(info.orders, 45);
  EXPECT_EQ(info.instruments.size(), 11u);
  EXPECT_EQ(info.samples.size(), 11u);

  zrv::Player mod = zrv::Player::FromFile(Corpus("ponylips.mod"));
  EXPECT_EQ(mod.Describe().format, "ProTracker MOD M.K., 4 channels");
  EXPECT_EQ(mod.Describe().samples.size(), 31u);
  EXPECT_EQ(mod.Describe().samples[0].name, mod.Describe().instruments[0]);

  // The store the machine's memory allows: juho's five samples in EMS on a machine without XMS.
  zrv::Settings emsOnly;
  emsOnly.machine = "xms=0,ems=4M";
  const zrv::Info juho = zrv::Player::FromFile(Corpus("juho-ihana_paiva.xm"), emsOnly).Describe();
  EXPECT_EQ(juho.sampleStore, "EMS");
  EXPECT_EQ(juho.samples.size(), 5u);
  EXPECT_EQ(zrv::Player::FromFile(Corpus("juho-ihana_paiva.xm")).Describe().sampleStore, "XMS");

  zrv::Settings mono;
  mono.mode = zrv::OutputMode::Mono16;
  EXPECT_EQ(zrv::Player::FromFile(Corpus("blip.wav"), mono).Channels(), 1);
  EXPECT_EQ(zrv::Player::FromFile(Corpus("blip.wav")).Rate(), 44100u);
}

}  // namespace
