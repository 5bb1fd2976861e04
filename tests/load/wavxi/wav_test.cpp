/*
 * Checks that a WAV file loads as a song of one instrument, or is refused with the right message.
 * Files from the corpus or built from samplefix::Wav go through PlayerLoadModule, and the tests
 * then read the song record, the chosen store and the status; one test calls ParseWav directly on
 * bytes in memory. Boot has to come before each load, since it sets the memory that decides the
 * store and resets the player, whose state is shared by all the cases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/player.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/load/wav.h"
#include "sample_files.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

void Boot(const std::string& machine) {
  std::string error;
  auto profile = platform::ParseProfile(machine, error);
  ASSERT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
  PlayerStateReset();
}

// Returns the error text, empty when the load went well, so that callers can compare it with the
// expected message in one step.
std::string LoadFile(const std::string& path) {
  PlayerLoadModule(path);
  return PlayerErrorText(PlayerError);
}
std::string Load(const samplefix::Wav& w) { return LoadFile(xmfix::WriteTemp(samplefix::Build(w), "sample.wav")); }

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The first n bytes of a loaded sample where the store keeps them.
Bytes Stored(const SampleHeader& s, uint32_t n) {
  // An XMS sample has a linear address, the others a far one packed into 32 bits. No EMS page is
  // mapped here, so the callers keep to machines with XMS or with conventional memory alone.
  const uint8_t* p = sampleStore->xms ? platform::LinearPtr(s.address, n) : platform::RealPtr(FarFromAddress(s.address));
  return Bytes(p, p + n);
}

// The corpus WAVs in both stores: a one-instrument song of 32 channels whose sample is the file's
// data, 8-bit data turned signed and 16-bit data kept as it is.
TEST(WavLoader, CorpusFilesLoadAsOneInstrumentSongs) {
  struct Case {
    const char* file;
    uint8_t bits;
  };
  for (const char* machine : {"xms=16M", "xms=0,ems=0"}) {
    for (Case c : {Case{"blip.wav", 16}, Case{"blip8.wav", 8}}) {
      SCOPED_TRACE(std::string(machine) + " " + c.file);
      Boot(machine);
      const std::string path = std::string(QUORV_CORPUS_DIR) + "/" + c.file;
      // A failed load leaves no song worth checking, so the case ends here and the next file still
      // runs.
      if (const std::string error = LoadFile(path); !error.empty()) {
        ADD_FAILURE() << "load: " << error;
        continue;
      }
      EXPECT_TRUE(song->format == ModuleKind::Wav && song->isSampleFile);
      EXPECT_FALSE(song->hasInstruments || song->format == ModuleKind::Xm);
      EXPECT_EQ(song->formatTag.view(), "RIFF WAVE");
      EXPECT_EQ(song->name[0], 0);
      EXPECT_EQ(song->instrumentCount, 1);
      EXPECT_EQ(song->sampleCount, 1);
      EXPECT_EQ(song->instruments[0].used, 1);
      // The index of the last channel, so 32 channels are open.
      EXPECT_EQ(song->lastChannel, 31);
      EXPECT_EQ(song->initialSpeed, 6);
      EXPECT_EQ(song->initialTempo, 125);
      EXPECT_EQ(song->patternCount, 0);
      EXPECT_EQ(song->lastOrder, 0);
      EXPECT_EQ(sampleStore->xms, std::string(machine) == "xms=16M");

      const Bytes file = ReadFile(path);
      const uint32_t data = 44;  // both files have the canonical 44-byte header
      const SampleHeader& s = song->samples[0];
      EXPECT_EQ(s.c4Speed, 16000);
      // Holds in both stores: 16-bit WAV data keeps its width in conventional memory too, where
      // the samples of an XM are halved to 8 bits.
      EXPECT_EQ(s.bits, c.bits);
      EXPECT_EQ(s.length, int32_t(file.size() - data));
      EXPECT_EQ(s.storedLength, s.length);
      EXPECT_EQ(s.volume, 64);
      EXPECT_EQ(s.loopMode, 0);
      // WAV stores 8-bit samples unsigned and 16-bit ones signed, so only the 8-bit file needs
      // converting.
      EXPECT_EQ(song->signedSamples, c.bits == 16);
      Bytes expected(file.begin() + data, file.end());
      if (c.bits == 8) {
        // Adding 0x80 modulo 256 flips the top bit: the unsigned middle 0x80 becomes 0, and 0xFF
        // becomes 0x7F.
        for (uint8_t& b : expected) b = uint8_t(b + 0x80);
      }
      EXPECT_EQ(Stored(s, uint32_t(expected.size())), expected);

      PlayerStatus status{};
      PlayerGetStatus(status);
      EXPECT_EQ(status.IsSampleFile, 1);
      EXPECT_EQ(status.SampleCount, 1);
      EXPECT_EQ(status.FileTruncated, 0);
      EXPECT_EQ(status.SamplesTruncated, 0);
    }
  }
}

TEST(WavLoader, FilesAreRefusedOrReadByTheirChunks) {
  // Each row changes one thing, or a few that belong together, in a default file of 1000 data
  // bytes. An empty error means the file must load; length and rate are looked at only then. The
  // length is in bytes, so it stays 1000 for 16-bit data.
  struct Case {
    const char* what;
    void (*change)(samplefix::Wav&);
    const char* error;
    int32_t length;  // of the loaded sample
    uint16_t rate;
  };
  const Case cases[] = {
      {"8-bit mono at 22050 Hz", [](samplefix::Wav&) {}, "", 1000, 22050},
      {"16-bit mono", [](samplefix::Wav& w) { w.bits = 16; }, "", 1000, 22050},
      {"chunks before and between", [](samplefix::Wav& w) {
         w.beforeFormat = {{"LIST", Bytes(40, 1)}};
         w.beforeData = {{"fact", Bytes(4, 2)}};
       }, "", 1000, 22050},
      {"an odd chunk is padded", [](samplefix::Wav& w) { w.beforeData = {{"junk", Bytes(7, 3)}}; }, "", 1000, 22050},
      {"extensible PCM", [](samplefix::Wav& w) {
         w.format = 0xFFFE;
         // The extensible layout needs the 40-byte chunk, because the real format is in its
         // sub-format field, which is PCM by default.
         w.formatSize = 40;
         w.bits = 16;
       }, "", 1000, 22050},
      {"the data chunk starts after byte 512", [](samplefix::Wav& w) { w.beforeData = {{"LIST", Bytes(600, 'x')}}; },
       "Error 19 : Truncated file, patterns data are altered", 0, 0},
      {"the format chunk ends after byte 512", [](samplefix::Wav& w) {
         // The format chunk then starts at 12 + 8 + 460 = 480 and its fields at 488. With 40 bytes
         // they end at 528; the usual 16 would end at 504, inside the first 512.
         w.beforeFormat = {{"LIST", Bytes(460, 'x')}};
         w.formatSize = 40;
       }, "Error 19 : Truncated file, patterns data are altered", 0, 0},
      {"no format chunk", [](samplefix::Wav& w) { w.withFormat = false; },
       "Error 19 : Truncated file, patterns data are altered", 0, 0},
      {"no data chunk", [](samplefix::Wav& w) { w.withData = false; w.beforeData = {{"LIST", Bytes(600, 'x')}}; },
       "Error 19 : Truncated file, patterns data are altered", 0, 0},
      {"shorter than 512 bytes", [](samplefix::Wav& w) { w.data.resize(400); },
       "Error 19 : Truncated file, patterns data are altered", 0, 0},
      {"stereo", [](samplefix::Wav& w) { w.channels = 2; }, "Error 23 : Stereo samples not supported", 0, 0},
      {"three channels", [](samplefix::Wav& w) { w.channels = 3; }, "Error 24 : Unknown file type", 0, 0},
      {"no channel", [](samplefix::Wav& w) { w.channels = 0; }, "Error 24 : Unknown file type", 0, 0},
      {"24-bit", [](samplefix::Wav& w) { w.bits = 24; }, "Error 24 : Unknown file type", 0, 0},
      {"mu-law", [](samplefix::Wav& w) { w.format = 7; }, "Error 24 : Unknown file type", 0, 0},
      {"extensible float", [](samplefix::Wav& w) {
         w.format = 0xFFFE;
         w.formatSize = 40;
         // The sub-format decides: with the same outer format as the accepted extensible row, 3
         // instead of 1 is refused.
         w.subFormat = 3;
       }, "Error 24 : Unknown file type", 0, 0},
      {"96000 Hz, beyond a C4 speed", [](samplefix::Wav& w) { w.rate = 96000; }, "Error 24 : Unknown file type", 0, 0},
      {"0 Hz", [](samplefix::Wav& w) { w.rate = 0; }, "Error 24 : Unknown file type", 0, 0},
      // A writer that never filled in its sizes: the data runs to the end of the file, whole dwords.
      {"RIFF and data sizes left at 0", [](samplefix::Wav& w) {
         // Two bytes more than a multiple of four, so the rounding shows: 1002 is read as 1000.
         w.data.resize(1002);
         w.riffSize = 0;
         w.dataSize = 0;
       }, "", 1000, 22050},
      {"a data size beyond the file", [](samplefix::Wav& w) { w.dataSize = 0x7FFFFFFF; }, "", 1000, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // XMS holds 1000 bytes with ease, so the store has no part in the outcome.
    Boot("xms=16M");
    samplefix::Wav w;
    c.change(w);
    const std::string error = Load(w);
    EXPECT_EQ(error, c.error);
    if (error != c.error) continue;  // only a file read as it should be is looked into
    if (*c.error) {
      // A refused file must not leave a song marked as loaded.
      EXPECT_FALSE(loadState->songLoaded);
      continue;
    }
    EXPECT_EQ(song->samples[0].length, c.length);
    EXPECT_EQ(song->sampleBytes, c.length);
    EXPECT_EQ(song->samples[0].c4Speed, c.rate);
    // fileEnd is the real size even in the row with 1002 data bytes, where the data taken ends two
    // bytes earlier.
    EXPECT_EQ(song->fileEnd, song->fileSize);
  }
}

TEST(WavLoader, TheParseLooksAtTheFirst512BytesOnly) {
  samplefix::Wav w;
  w.beforeData = {{"LIST", Bytes(455, 'x')}};  // padded: "data" starts at 500, its header ends at 508
  Bytes bytes = samplefix::Build(w);
  // The second argument limits what is parsed, while the third is the size of the whole file,
  // needed to check the size fields and the data length.
  WavFormat f = ParseWav(bytes.data(), kWavProbeBytes, uint32_t(bytes.size()));
  EXPECT_EQ(f.status, kWavGood);
  // The data itself may lie beyond the limit; just its chunk header has to be inside.
  EXPECT_EQ(f.dataPosition, 508u);
  // 12 bytes of RIFF header, 24 of format chunk and 8 + 466 of this one make 510.
  w.beforeData = {{"LIST", Bytes(466, 'x')}};  // "data" starts at 510, its header would end at 518
  bytes = samplefix::Build(w);
  f = ParseWav(bytes.data(), kWavProbeBytes, uint32_t(bytes.size()));
  EXPECT_EQ(f.status, kWavChunksMissing);
  w.beforeData.clear();
  // A RIFF size that disagrees with the file is reported as a status of its own, and the data
  // length is then taken from the file size: 1044 - 44 = 1000.
  w.riffSize = 100;
  bytes = samplefix::Build(w);
  f = ParseWav(bytes.data(), kWavProbeBytes, uint32_t(bytes.size()));
  EXPECT_EQ(f.status, kWavSizeMismatch);
  EXPECT_EQ(f.dataLength, (uint32_t(bytes.size()) - f.dataPosition) & ~3u);
}

// A WAV sample that XMS cannot hold whole is kept to its first 64000 bytes in EMS or conventional
// memory, which are asked for that much only; the status tells it was cut.
TEST(WavLoader, ALongSampleGoesWhereItsKeptPartFits) {
  struct Case {
    const char* machine;
    uint32_t bytes;
    uint16_t bits;
    const char* store;
    int32_t stored;
    uint16_t cut;
  };
  // The 1 MB EMS machine takes a sample of 2000000 bytes because only 64000 are asked for. In the
  // last row XMS is there but cannot hold the sample whole, so the cut copy goes to conventional
  // memory rather than into XMS.
  for (Case c : {Case{"xms=16M", 100000, 8, "XMS", 100000, 0}, Case{"xms=16M", 100000, 16, "XMS", 100000, 0},
                 Case{"xms=0,ems=0", 100000, 16, "conventional", 64000, 1},
                 Case{"xms=0,ems=0", 900000, 8, "conventional", 64000, 1},  // larger than the whole heap
                 Case{"xms=0,ems=1M", 2000000, 8, "EMS", 64000, 1},
                 Case{"xms=0,ems=1M", 100000, 16, "EMS", 64000, 1},
                 Case{"xms=1M,ems=0", 2000000, 8, "conventional", 64000, 1}}) {
    SCOPED_TRACE(std::string(c.machine) + " " + std::to_string(c.bytes));
    Boot(c.machine);
    samplefix::Wav w;
    w.bits = c.bits;
    w.data.assign(c.bytes, 0x40);
    if (const std::string error = Load(w); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    const char* store = sampleStore->xms                ? "XMS"
                        : sampleStore->ems              ? "EMS"
                        : sampleStore->conventional     ? "conventional"
                                                       : "none";
    EXPECT_STREQ(store, c.store);
    // length still gives the full size in the file; only storedLength shows the cut.
    EXPECT_EQ(song->samples[0].length, int32_t(c.bytes));
    EXPECT_EQ(song->samples[0].storedLength, c.stored);
    // Cutting shortens the data but does not narrow it: 16-bit samples stay 16-bit.
    EXPECT_EQ(song->samples[0].bits, c.bits);
    PlayerStatus status{};
    PlayerGetStatus(status);
    EXPECT_EQ(status.SamplesTruncated, c.cut);
    // Gives the song back before the next row boots another machine.
    PlayerFreeModule();
  }
}

}  // namespace
