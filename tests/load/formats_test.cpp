/*
 * Checks the table that maps each ModuleKind to its row of functions. The first test calls each
 * row's name function on a Song filled with just the tag, version and channel fields and compares
 * the text. The second walks the rows and the detection steps for missing entries, so a new format
 * with an incomplete row fails here before any file is loaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "player/load/formats.h"
#include "player/load/states.h"
#include "player/load/patterns.h"

namespace {

using namespace zrv;

// The Song fields a name may depend on, and the expected text. lastChannel counts from 0, so 3
// reads as "4 channels". The version has the major number in its high byte and two hexadecimal
// digits below: 0x020A reads as "2.0a".
struct NameCase {
  ModuleKind kind;
  const char* tag;
  uint16_t version;
  uint16_t lastChannel;
  const char* name;
};

// The --info "format" line of each kind, with the tags and versions that change it.
TEST(FormatTable, NamesEachFormatAsInfoShowsIt) {
  const NameCase cases[] = {
      {ModuleKind::Mod, "", 0, 3, "15-sample MOD"},
      {ModuleKind::Mod, "M.K.", 0, 3, "ProTracker MOD M.K., 4 channels"},
      {ModuleKind::Mod, "M!K!", 0, 3, "ProTracker MOD M!K!, 4 channels"},
      {ModuleKind::Mod, "FLT8", 0, 7, "StarTrekker MOD FLT8, 8 channels"},
      {ModuleKind::Mod, "EXO6", 0, 5, "StarTrekker MOD EXO6, 6 channels"},
      {ModuleKind::Mod, "6CHN", 0, 5, "FastTracker MOD 6CHN, 6 channels"},
      {ModuleKind::Mod, "16CH", 0, 15, "FastTracker MOD 16CH, 16 channels"},
      {ModuleKind::Mod, "TDZ4", 0, 3, "TakeTracker MOD TDZ4, 4 channels"},
      {ModuleKind::Mod, "OCTA", 0, 7, "MOD OCTA, 8 channels"},
      {ModuleKind::Mod, "FLT\x81", 0, 3, "StarTrekker MOD FLT\xC3\xBC, 4 channels"},  // code page 437 in UTF-8
      {ModuleKind::ModTracks, "IT10", 0, 3, "Ice Tracker MOD IT10"},
      {ModuleKind::ModTracks, "MTN", 0, 3, "SoundTracker 2.6 MOD MTN"},
      {ModuleKind::Xm, "", 0x0104, 7, "FastTracker 2 XM 1.04"},
      {ModuleKind::Xm, "", 0x020A, 7, "FastTracker 2 XM 2.0a"},
      {ModuleKind::S3m, "", 0, 15, "Scream Tracker 3 S3M"},
      {ModuleKind::Mtm, "", 0, 3, "MultiTracker MTM"},
      {ModuleKind::Six69, "", 0, 7, "Composer 669"},
      {ModuleKind::Wav, "", 0, 0, "WAV sample"},
      {ModuleKind::Xi, "", 0, 0, "FastTracker 2 XI instrument"},
      {ModuleKind::Unknown, "", 0, 0, "unknown"},
  };
  for (const NameCase& c : cases) {
    auto s = std::make_unique<Song>();
    // The tag carries its length and is copied without a terminator. Length 0 is a case of its
    // own: a MOD without a tag is named as a 15-sample one.
    s->formatTag.length = uint8_t(std::strlen(c.tag));
    std::memcpy(s->formatTag.chars, c.tag, s->formatTag.length);
    s->formatVersion = c.version;
    s->lastChannel = c.lastChannel;
    EXPECT_EQ(FormatOf(c.kind).name(*s), c.name) << c.name;
  }
}

// A row the shared pattern reader serves must say how to convert and how much room that takes,
// and every detection step must lead to a row with a loader.
TEST(FormatTable, RowsHoldWhatTheirLoadNeeds) {
  // Relies on the kinds being numbered from 0 without gaps and on Unknown being the last. Unknown
  // needs a loader and a name too.
  for (int k = 0; k <= int(ModuleKind::Unknown); ++k) {
    const FormatRow& row = FormatOf(ModuleKind(k));
    // Each row must stand at the index of its own kind, so rows and enumerators have to keep the
    // same order.
    EXPECT_EQ(int(row.kind), k);
    EXPECT_NE(row.load, nullptr) << k;
    EXPECT_NE(row.name, nullptr) << k;
    if (row.loadPatterns == LoadEachPattern) {
      EXPECT_NE(row.convert, nullptr) << k;
      EXPECT_NE(row.packBytes, nullptr) << k;
    }
  }
  for (const DetectionStep& step : DetectionSteps()) {
    // Unknown is what remains when no step matches, so no step may lead to it.
    EXPECT_NE(step.kind, ModuleKind::Unknown);
    EXPECT_NE(step.matches, nullptr);
  }
}

}  // namespace
