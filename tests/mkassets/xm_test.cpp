// The XM writer against an independent reader of the 1.04 layout: header fields at their
// offsets, packed and unpacked cells, instrument and sample headers, delta-coded 8- and 16-bit
// data, and the limits it refuses.
#include <gtest/gtest.h>

#include <stdexcept>

#include "readers.h"
#include "xm_writer.h"

namespace {

using namespace mkassets;

// Builds a small module by hand, encodes it and checks what ReadXm finds against numbers worked
// out from this fixture, so a change to it must be carried into the tests below. Every test takes
// a fresh copy. The refusal test spoils one thing at a time, which proves something only while the
// unspoiled module is accepted; the tests that encode it as it stands show that.
XmModule Fixture() {
  XmModule m;
  m.name = "fixture name 20 char";  // fills the field to its last byte
  m.channels = 3;
  m.speed = 5;
  m.tempo = 150;
  XmPattern p0 = MakePattern(4, 3);
  p0.At(0, 0) = {49, 1, 0x40, 0x0F, 0x7D};  // every field: the unpacked form
  p0.At(0, 2) = {97, 0, 0, 0, 0};          // key off alone
  p0.At(3, 1) = {0, 0, 0, 0x0E, 0x93};     // effect only
  // One row of three empty cells, which pack to one byte each.
  XmPattern p1 = MakePattern(1, 3);
  m.patterns = {p0, p1};
  // Starts with pattern 1 and repeats pattern 0, so the song length (3) differs from the pattern
  // count (2) and a mix-up would show.
  m.orders = {1, 0, 0};

  XmInstrument drums;
  drums.name = "two samples";
  XmSample a;
  a.name = "eight";
  a.bits = 8;
  // The step from 127 to -128 is -255, which does not fit a byte and is stored as 1; reading it
  // back relies on the same wrap.
  a.data = {0, 127, -128, 5, -1, 100};
  // The loop ends at 2 + 3 = 5, within the 6 values. The refusal test raises the length to 5,
  // which would end it at 7.
  a.loopStart = 2;
  a.loopLength = 3;
  a.volume = 50;
  a.finetune = -16;
  a.panning = 200;
  a.relativeNote = -12;
  XmSample b;
  b.name = "sixteen";
  b.bits = 16;
  // The jump between the two extremes is 65535, which wraps the 16-bit difference in the same way.
  b.data = {-32768, 32767, 0, 1234, -4321};
  drums.samples = {a, b};
  for (int n = 0; n < 96; ++n) drums.sampleMap[n] = n < 48 ? 0 : 1;
  // The last three numbers are indexes of points, not ticks: sustain at point 1, which is tick 10,
  // and a loop from point 0 to point 1.
  drums.volume = {{{0, 64}, {10, 32}, {20, 0}}, true, true, 1, 0, 1};
  drums.panning = {{{0, 32}, {5, 64}}, false, false, 0, 0, 0};
  drums.fadeout = 777;
  m.instruments = {drums};
  return m;
}

TEST(XmWriter, HeaderMatchesTheLayoutTheLoaderReads) {
  const std::vector<uint8_t> file = EncodeXm(Fixture());
  const readers::Xm x = readers::ReadXm(file);
  EXPECT_EQ(x.id, "Extended Module: ");
  EXPECT_EQ(x.name, "fixture name 20 char");
  EXPECT_EQ(file[37], 0x1A);
  EXPECT_EQ(x.version, 0x0104);
  // 336 - 60, as the size is counted from its own field at offset 60.
  EXPECT_EQ(x.headerSize, 276u) << "pattern headers start at offset 336";
  EXPECT_EQ(x.songLength, 3);
  EXPECT_EQ(x.channels, 3);
  EXPECT_EQ(x.patternCount, 2);
  EXPECT_EQ(x.instrumentCount, 1);
  EXPECT_EQ(x.flags, 1) << "linear frequency table";
  EXPECT_EQ(x.speed, 5);
  EXPECT_EQ(x.tempo, 150);
  EXPECT_EQ(x.orders, (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(x.end, file.size()) << "nothing follows the last sample";
}

TEST(XmWriter, PatternsKeepEveryCell) {
  const readers::Xm x = readers::ReadXm(EncodeXm(Fixture()));
  ASSERT_EQ(x.patterns.size(), 2u);
  const readers::XmPatternInfo& p = x.patterns[0];
  ASSERT_EQ(p.rows, 4);
  EXPECT_EQ(p.unpackedCells, 1u);
  // Zero fields are left out of a packed cell: key off is a mask and a note, the effect cell a
  // mask, effect and parameter. The other 9 of the 12 cells are a mask alone, 19 bytes in all.
  EXPECT_EQ(p.packedSize, 5 + 2 + 3 + 9) << "one full cell, one key off, one effect cell, nine empty cells";
  const readers::XmCellInfo& full = p.cells[0];
  EXPECT_EQ(full.note, 49);
  EXPECT_EQ(full.instrument, 1);
  EXPECT_EQ(full.volume, 0x40);
  EXPECT_EQ(full.effect, 0x0F);
  EXPECT_EQ(full.param, 0x7D);
  EXPECT_EQ(p.cells[2].note, 97);
  // Row 3, channel 1, with three channels to a row.
  EXPECT_EQ(p.cells[3 * 3 + 1].effect, 0x0E);
  EXPECT_EQ(p.cells[3 * 3 + 1].param, 0x93);
  EXPECT_EQ(x.patterns[1].packedSize, 3);
}

TEST(XmWriter, InstrumentsKeepMapsEnvelopesAndDeltaCodedSamples) {
  const readers::Xm x = readers::ReadXm(EncodeXm(Fixture()));
  ASSERT_EQ(x.instruments.size(), 1u);
  const readers::XmInstrumentInfo& ins = x.instruments[0];
  EXPECT_EQ(ins.headerSize, 263u);
  EXPECT_EQ(ins.name, "two samples");
  ASSERT_EQ(ins.map.size(), 96u);
  // The two sides of the split at note 48.
  EXPECT_EQ(ins.map[47], 0);
  EXPECT_EQ(ins.map[48], 1);
  ASSERT_EQ(ins.volumePoints.size(), 3u);
  EXPECT_EQ(ins.volumePoints[1], (std::array<uint16_t, 2>{10, 32}));
  EXPECT_EQ(ins.volumeType, 7) << "on, sustain, loop";
  EXPECT_EQ(ins.volumeSustain, 1);
  EXPECT_EQ(ins.volumeLoopEnd, 1);
  ASSERT_EQ(ins.panningPoints.size(), 2u);
  EXPECT_EQ(ins.panningType, 1);
  EXPECT_EQ(ins.fadeout, 777);

  ASSERT_EQ(ins.samples.size(), 2u);
  const readers::XmSampleInfo& a = ins.samples[0];
  EXPECT_EQ(a.length, 6u);
  EXPECT_EQ(a.loopStart, 2u);
  EXPECT_EQ(a.loopLength, 3u);
  EXPECT_EQ(a.type, 1) << "forward loop, 8-bit";
  EXPECT_EQ(a.volume, 50);
  EXPECT_EQ(a.finetune, -16);
  EXPECT_EQ(a.panning, 200);
  EXPECT_EQ(a.relativeNote, -12);
  EXPECT_EQ(a.frames, (std::vector<int32_t>{0, 127, -128, 5, -1, 100}));
  const readers::XmSampleInfo& b = ins.samples[1];
  EXPECT_EQ(b.length, 10u) << "lengths count bytes";
  EXPECT_EQ(b.type, 0x10) << "16-bit, no loop";
  EXPECT_EQ(b.frames, (std::vector<int32_t>{-32768, 32767, 0, 1234, -4321}));
}

TEST(XmWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    // Changes one property of an otherwise valid module.
    void (*spoil)(XmModule&);
  };
  // Most values lie just past a limit: order 2 when the patterns are 0 and 1, instrument 2 when
  // cells count from 1 and there is one, loop end 3 when the points are 0 to 2. The envelope case
  // sets a tick equal to the one before, so equal ticks must be refused too. The long name has 23
  // characters for a field of 22.
  const Case cases[] = {
      {"33 channels", [](XmModule& m) { m.channels = 33; }},
      {"no order", [](XmModule& m) { m.orders.clear(); }},
      {"order names a missing pattern", [](XmModule& m) { m.orders.push_back(2); }},
      {"cell names a missing instrument", [](XmModule& m) { m.patterns[0].At(1, 1).instrument = 2; }},
      {"note above key off", [](XmModule& m) { m.patterns[0].At(1, 1).note = 98; }},
      {"envelope ticks not ascending", [](XmModule& m) { m.instruments[0].volume.points[2].x = 10; }},
      {"envelope not starting at 0", [](XmModule& m) { m.instruments[0].panning.points[0].x = 1; }},
      {"envelope loop past its points", [](XmModule& m) { m.instruments[0].volume.loopEnd = 3; }},
      {"map names a missing sample", [](XmModule& m) { m.instruments[0].sampleMap[5] = 2; }},
      {"8-bit value out of range", [](XmModule& m) { m.instruments[0].samples[0].data[0] = 128; }},
      {"loop past the data", [](XmModule& m) { m.instruments[0].samples[0].loopLength = 5; }},
      {"name too long", [](XmModule& m) { m.instruments[0].name = "twenty-three characters"; }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that no earlier damage can cause the throw.
    XmModule m = Fixture();
    c.spoil(m);
    EXPECT_THROW(EncodeXm(m), std::invalid_argument) << c.what;
  }
}

}  // namespace
