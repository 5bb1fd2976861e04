// Instrument set-up: samples, note maps, volume and panning envelopes, fadeout and the default
// panning of each sample (the player sets a channel's pan from the sample at every note).
#include "instruments.h"

#include "synth.h"

namespace mkassets {
namespace {

XmInstrument Single(const char* name, XmSample sample, uint8_t volume, uint8_t panning) {
  XmInstrument ins;
  ins.name = name;
  sample.volume = volume;
  sample.panning = panning;
  ins.samples.push_back(std::move(sample));
  return ins;
}

}  // namespace

std::vector<XmInstrument> MakeInstruments() {
  std::vector<XmInstrument> all;

  XmInstrument drums;
  drums.name = "drum kit";
  for (XmSample s : {MakeKick(), MakeSnare(), MakeHat(), MakeTom()}) drums.samples.push_back(std::move(s));
  drums.samples[0].volume = 64;
  drums.samples[1].volume = 48;
  drums.samples[1].panning = 136;
  drums.samples[2].volume = 32;
  drums.samples[2].panning = 168;
  drums.samples[3].volume = 48;
  for (int note = 0; note < 96; ++note)
    drums.sampleMap[note] = note < kKickNote ? 3 : note < kSnareNote ? 0 : note < kHatNote - 2 ? 1 : 2;
  all.push_back(std::move(drums));

  // The cymbal holds while the key is down (risers) and dies away after a key off (crashes).
  XmInstrument cymbal = Single("cymbal", MakeCymbal(), 40, 96);
  cymbal.volume = {{{0, 64}, {3, 56}, {14, 40}, {40, 24}, {90, 10}, {180, 0}}, true, false, 1, 0, 0};
  cymbal.fadeout = 600;
  all.push_back(std::move(cymbal));

  XmInstrument bass = Single("bass", MakeBass(), 64, 128);
  bass.volume = {{{0, 64}, {8, 54}, {40, 44}, {56, 0}}, true, false, 2, 0, 0};
  bass.fadeout = 2048;
  all.push_back(std::move(bass));

  // The warm pad breathes: its envelope loops between two levels while the chord lasts, and its
  // panning envelope drifts slowly about the sample's side.
  XmInstrument warm = Single("warm pad", MakeWarmPad(), 48, 72);
  warm.volume = {{{0, 0}, {16, 48}, {28, 64}, {44, 54}, {60, 64}}, false, true, 0, 2, 4};
  warm.panning = {{{0, 32}, {48, 42}, {96, 22}, {144, 32}}, false, true, 0, 0, 3};
  warm.fadeout = 512;
  all.push_back(std::move(warm));

  XmInstrument hollow = Single("hollow pad", MakeHollowPad(), 48, 184);
  hollow.volume = {{{0, 0}, {24, 60}, {40, 50}, {80, 0}}, true, false, 2, 0, 0};
  hollow.fadeout = 512;
  all.push_back(std::move(hollow));

  XmInstrument pluck = Single("pluck", MakePluck(), 48, 100);
  pluck.volume = {{{0, 64}, {4, 46}, {16, 28}, {48, 14}, {120, 0}}, false, false, 0, 0, 0};
  pluck.fadeout = 1024;
  all.push_back(std::move(pluck));

  XmInstrument lead = Single("lead", MakeLead(), 48, 140);
  lead.volume = {{{0, 40}, {2, 64}, {10, 52}, {40, 0}}, true, false, 2, 0, 0};
  lead.fadeout = 1536;
  all.push_back(std::move(lead));

  return all;
}

}  // namespace mkassets
