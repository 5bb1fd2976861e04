/*
 * Checks how a module's kind is decided, at two levels. The table tests hand DetectModuleKind a
 * made-up header, a file name and a step to start from, and compare only the kind it returns. The
 * DetectLoad tests boot a virtual machine, write real temporary files and send them through
 * PlayerLoadModule, then read the outcome from the globals PlayerError and song. The first level
 * pins the order of the steps, the second that a detected kind reaches a loader and that a refusal
 * leads on or is reported.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine.h"
#include "player/control/load_driver.h"
#include "player/load/detect.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;

// Builds a header of which size bytes count as read, with each text copied to its offset without a
// terminator. The size is not derived from the texts: {1080, "M.K."} fills bytes 1080 to 1083, so
// 1084 is the smallest size that holds the whole tag. Each text must fit inside p.bytes.
HeaderProbe Probe(uint16_t size, std::initializer_list<std::pair<uint16_t, const char*>> texts) {
  HeaderProbe p;
  p.count = size;
  for (auto [at, text] : texts) std::memcpy(&p.bytes[at], text, std::strlen(text));
  return p;
}

// One header with the kind it must give. A firstStep of 1 runs the detection from its start;
// kStepAfter669 resumes it as after a 669 loader's refusal.
struct DetectCase {
  const char* what;
  HeaderProbe probe;
  const char* name;
  int firstStep;
  ModuleKind kind;
};

class DetectTable : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTable, FindsTheKindOfTheFirstMatchingStep) {
  const DetectCase& c = GetParam();
  EXPECT_EQ(DetectModuleKind(c.probe, c.name, c.firstStep).kind, c.kind) << c.what;
}

// GoogleTest finds this by argument-dependent lookup and prints the description instead of the raw
// bytes of the case.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.what; }

// Cases that carry two signs at once, such as SCRM with an XM signature, fix which step comes
// first. Others sit on a size boundary: a tag at 1464 needs 1468 bytes, so with 1467 it is ignored
// and the name A.MOD decides.
INSTANTIATE_TEST_SUITE_P(
    Order, DetectTable,
    ::testing::Values(
        DetectCase{"SCRM wins over an XM signature", Probe(1084, {{0, "Extended Module:"}, {44, "SCRM"}}),
                   "A.XM", 1, ModuleKind::S3m},
        DetectCase{"MTM before XM", Probe(1084, {{0, "MTM"}}), "A.XM", 1, ModuleKind::Mtm},
        DetectCase{"XM", Probe(1084, {{0, "Extended Module:"}}), "A.XM", 1, ModuleKind::Xm},
        DetectCase{"XI", Probe(1084, {{0, "Extended Instrument:"}}), "A.XI", 1, ModuleKind::Xi},
        DetectCase{"M.K. tag", Probe(1084, {{1080, "M.K."}}), "A", 1, ModuleKind::Mod},
        DetectCase{"8CHN tag", Probe(1084, {{1080, "8CHN"}}), "A", 1, ModuleKind::Mod},
        DetectCase{"12CH tag", Probe(1084, {{1080, "12CH"}}), "A", 1, ModuleKind::Mod},
        DetectCase{"TDZ3 tag", Probe(1084, {{1080, "TDZ3"}}), "A", 1, ModuleKind::Mod},
        DetectCase{"a tag before the 669 signature", Probe(1084, {{0, "if"}, {1080, "FLT4"}}), "A", 1,
                   ModuleKind::Mod},
        DetectCase{"if", Probe(1084, {{0, "if"}}), "A.MOD", 1, ModuleKind::Six69},
        DetectCase{"after a failed 669: the name", Probe(1084, {{0, "if"}}), "A.MOD", kStepAfter669,
                   ModuleKind::Mod},
        DetectCase{".NST anywhere in the name", Probe(1084, {}), "X.NST.BAK", 1, ModuleKind::Mod},
        DetectCase{"MTN at 1464 before the MOD name", Probe(1468, {{1464, "MTN"}}), "A.MOD", 1, ModuleKind::ModTracks},
        DetectCase{"IT10 at 1464 under any name", Probe(1468, {{1464, "IT10"}}), "A", 1, ModuleKind::ModTracks},
        DetectCase{"after a failed 669: the tag at 1464", Probe(1468, {{0, "if"}, {1464, "IT10"}}), "A", kStepAfter669,
                   ModuleKind::ModTracks},
        DetectCase{"a tag at 1080 before one at 1464", Probe(1468, {{1080, "M.K."}, {1464, "IT10"}}), "A", 1,
                   ModuleKind::Mod},
        DetectCase{"MTN followed by a letter", Probe(1468, {{1464, "MTNX"}}), "A", 1, ModuleKind::Unknown},
        DetectCase{"a tag at 1464 cut by the file's end", Probe(1467, {{1464, "IT1"}}), "A.MOD", 1, ModuleKind::Mod},
        DetectCase{"RIFF WAVE", Probe(44, {{0, "RIFF"}, {8, "WAVE"}}), "A.WAV", 1, ModuleKind::Wav},
        DetectCase{"RIFF without WAVE", Probe(44, {{0, "RIFF"}, {8, "AVI "}}), "A.WAV", 1,
                   ModuleKind::Unknown},
        DetectCase{"a 47-byte file cannot hold SCRM", Probe(47, {{44, "SCR"}}), "A.S3M", 1,
                   ModuleKind::Unknown},
        DetectCase{"a tag beyond a short file is not seen", Probe(1082, {{1080, "M."}}), "A", 1,
                   ModuleKind::Unknown},
        DetectCase{"a lower-case name is not upper-cased here", Probe(1084, {}), "a.mod", 1,
                   ModuleKind::Unknown}));

class DetectLoad : public ::testing::Test {
 protected:
  // Boots before each test, as the loads below run on this machine.
  void SetUp() override { platform::Boot(platform::Profile{}, platform::TimeMode::Virtual); }
  // Writes the bytes under the given name, loads that file and returns the text of the resulting
  // error, which is empty after a successful load.
  std::string LoadText(const std::vector<uint8_t>& bytes, const std::string& name) {
    PlayerLoadModule(xmfix::WriteTemp(bytes, name));
    return PlayerErrorText(PlayerError);
  }
};

// Each kind goes to its own loader, which judges the file: these two are too empty for theirs.
TEST_F(DetectLoad, EachKindGoesToItsOwnLoader) {
  std::vector<uint8_t> s3m(1084, 0);
  std::memcpy(&s3m[44], "SCRM", 4);
  EXPECT_EQ(LoadText(s3m, "song.s3m"), "Error 17 : Invalid number of patterns or invalid file");
  std::vector<uint8_t> mod(1084, 0);
  std::memcpy(&mod[1080], "M.K.", 4);
  EXPECT_EQ(LoadText(mod, "song.bin"), "Error 17 : Invalid number of patterns or invalid file");
  // Ten equal bytes hold no signature and .dat is no known name, so no step matches and no loader
  // is asked.
  std::vector<uint8_t> noise(10, 0x55);
  EXPECT_EQ(LoadText(noise, "noise.dat"), "Error 24 : Unknown file type");
}

// "if" first: the 669 loader refuses the file (its order list names pattern 255 first), so
// detection goes on with the file name and the MOD loader has its say.
TEST_F(DetectLoad, A669SignatureFallsThroughToTheNameTest) {
  // 600 bytes end before the tag offsets 1080 and 1464, so after the 669 loader's refusal only the
  // name can still match.
  std::vector<uint8_t> file(600, 0);
  std::memcpy(file.data(), "if", 2);
  // The order list starts at 113: 2 bytes of signature, 108 of message and 3 single-byte fields
  // come before it.
  file[113] = 255;
  std::string text = LoadText(file, "fake.mod");
  // The exact error is left open. It only has to be an error, and not the one for a file that no
  // step recognised.
  EXPECT_NE(text, "Error 24 : Unknown file type");
  EXPECT_NE(text, "");
  EXPECT_FALSE(song->format == ModuleKind::Six69);
}

// WriteTemp creates a real file first, so that its path with a suffix names a missing file in an
// existing directory, while its path used as a directory gives the other error.
TEST_F(DetectLoad, AMissingFileIsTheFileSystemsError) {
  std::string file = xmfix::WriteTemp({}, "empty.xm");
  PlayerLoadModule(file + ".missing");
  EXPECT_EQ(PlayerErrorText(PlayerError), "Error 2 : File not found");
  PlayerLoadModule(file + "/song.xm");  // a file where a directory should be
  EXPECT_EQ(PlayerErrorText(PlayerError), "Error 3 : Path not found");
}

// The empty text means success, and only then do the fields of song describe this file.
TEST_F(DetectLoad, AnXmIsLoadedByTheXmLoader) {
  EXPECT_EQ(LoadText(xmfix::Build(xmfix::Module{}), "lower.xm"), "");
  EXPECT_TRUE(song->format == ModuleKind::Xm);
  EXPECT_TRUE(song->hasInstruments);
}

}  // namespace
