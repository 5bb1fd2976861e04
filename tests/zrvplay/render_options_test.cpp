// zrvplay's render options: a folder of renders, the song from --start to --end, float WAV and
// ReplayGain FLAC files, a module on standard input, and the help.
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "tests/zrvplay/run.h"

namespace zrvtest {
namespace {

// Runs the zrvplay program with its render options and checks the exit code, the messages and the
// files it leaves. Several tests first make a plain render of a module, read it into memory and
// compare an option's output with it sample by sample, so they test what an option changes and not
// how the song should sound. The trace test does the same with lines of text, while the ReplayGain
// test measures the rendered samples itself. Files go to the fixture's own directory, where a
// later run may overwrite an earlier one's output, so each result is read before the next run.
const std::string kTdz3 = kCorpus + "/tdz3.mod";      // 7.78 s, 4 channels
const std::string kPony = kCorpus + "/ponylips.mod";
// The rate of a render when no --rate is given, as in the runs here; it turns seconds into frames,
// so a changed default would shift the expected cuts.
constexpr int kRate = 44100;

class ZrvplayRenderOptions : public ZrvplayRun {
 protected:
  // The whole song rendered plainly, to compare the options' files with.
  Sound Plain(const std::string& module, const std::string& extra = "") {
    // A second call overwrites this file, which does no harm because the returned Sound holds the
    // samples themselves.
    const fs::path plain = dir / "plain.wav";
    Result r = Run("-q " + extra + " -o " + plain.string() + " " + module);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_EQ(r.code, 0) << r.err;
    return ReadSound(plain);
  }
};

TEST_F(ZrvplayRenderOptions, AFolderTakesARenderOfEachFileNamedAfterIt) {
  const Sound tdz3 = Plain(kTdz3), pony = Plain(kPony);
  struct Case {
    std::string output;  // relative to the test's folder
    std::string flags;
    std::string extension;
  };
  fs::create_directories(dir / "existing");
  // A folder that exists is recognised without a slash; one still to be made is marked by the
  // slash at its end, which joining it to dir keeps.
  for (const Case& c : {Case{"existing", "", ".wav"}, Case{"made/", "", ".wav"}, Case{"flac/", "--flac", ".flac"}}) {
    SCOPED_TRACE(c.output);
    const fs::path folder = dir / c.output;
    // The last input is "-", fed from kTdz3, so its render must be called stdin and match tdz3's.
    Result r = Run("-q " + c.flags + " -o " + folder.string() + " " + kTdz3 + " " + kPony + " -", kTdz3);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& [name, sound] : {std::pair{"tdz3", &tdz3}, {"ponylips", &pony}, {"stdin", &tdz3}}) {
      const Sound made = ReadSound(folder / (name + c.extension));
      ASSERT_TRUE(made.read) << name;
      EXPECT_EQ(made.samples, sound->samples) << name;
    }
    // Exactly the three renders: a temporary file left beside them would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
  }
}

// Refused before anything is written: what would be lost or could not be made.
TEST_F(ZrvplayRenderOptions, WhatCannotBeRenderedAsAskedIsRefused) {
  fs::create_directories(dir / "renders");
  fs::copy_file(kTdz3, dir / "renders" / "tdz3.wav");  // a module under a sound file's name
  // Shares its stem with kTdz3, so both would become renders/tdz3.wav. The copy above instead
  // makes a render's target the very file being read.
  fs::copy_file(kTdz3, dir / "tdz3.xm");
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  const std::string out = (dir / "x.wav").string(), folder = (dir / "renders").string();
  for (const Case& c : {
           // The cases share one test directory and run in order; the checks after the loop then
           // show that no case created x.wav or touched the folder. Equal times, as in --start 3
           // --end 3, are refused too and do not give an empty file.
           Case{"-o " + out + " " + kTdz3 + " " + kPony, 64, "-o FILE takes one file"},
           Case{"-o " + folder + " " + kTdz3 + " " + (dir / "tdz3.xm").string(), 64, "would both render to"},
           Case{"-o " + folder + " " + (dir / "renders" / "tdz3.wav").string(), 64, "is the file to be played"},
           Case{"--flac -o " + out + " " + kTdz3, 64, "--flac is for renders into a folder"},
           Case{"--float -o " + (dir / "x.flac").string() + " " + kTdz3, 64, "FLAC has no float samples"},
           Case{"--float --flac -o " + folder + " " + kTdz3, 64, "FLAC has no float samples"},
           Case{"--replaygain -o " + out + " " + kTdz3, 64, "WAV has no place for its tags"},
           Case{"--replaygain -o - " + kTdz3, 64, "WAV has no place for its tags"},
           Case{"--start 3 --end 3 -o " + out + " " + kTdz3, 64, "--end must come after --start"},
           Case{"--start -1 -o " + out + " " + kTdz3, 64, "--start"},
           Case{"--end nan -o " + out + " " + kTdz3, 64, "--end"},
           Case{"--start 1 --midi-file " + out + " -o " + (dir / "y.wav").string() + " " + kTdz3, 64,
                "stands still under MIDI input"},
       }) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(out));
  // The file began as a copy of kTdz3, so equal bytes mean it was not overwritten by a render.
  EXPECT_EQ(Slurp(dir / "renders" / "tdz3.wav"), Slurp(kTdz3));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "renders"), fs::directory_iterator()), 1);
}

// The output is the plain render's frames from --start up to --end (or the song's end, or
// --max-seconds from --start); --end counts the repeats --repeat asks for.
TEST_F(ZrvplayRenderOptions, StartAndEndCutTheSongItself) {
  const Sound whole = Plain(kTdz3), repeated = Plain(kTdz3, "--repeat 1");
  // The offset into the samples below counts two per frame, so it is right for stereo only.
  ASSERT_EQ(whole.channels, 2);
  struct Case {
    std::string args;
    const Sound* song;
    // Both in frames: where the cut begins in song, and how long it must be.
    sf_count_t from, frames;
  };
  // An --end past the song stops at its last frame, but with --repeat 1 the same kind of time
  // reaches into the repeat: --start 6 --end 12 takes 264600 frames from frame 264600, across the
  // join at about 7.78 s. A --start past the end succeeds with an empty file; its from is
  // whole.frames, so the comparison starts at the end of the samples and covers none.
  for (const Case& c : {Case{"--start 2 --end 5", &whole, 2 * kRate, 3 * kRate},
                        Case{"--start 2.5", &whole, 2 * kRate + kRate / 2, whole.frames - 2 * kRate - kRate / 2},
                        Case{"--end 20", &whole, 0, whole.frames},
                        Case{"--end 10 --repeat 1", &repeated, 0, 10 * kRate},
                        Case{"--start 6 --end 12 --repeat 1", &repeated, 6 * kRate, 6 * kRate},
                        Case{"--start 1 --max-seconds 2", &whole, kRate, 2 * kRate},
                        Case{"--start 30", &whole, whole.frames, 0}}) {
    SCOPED_TRACE(c.args);
    const fs::path out = dir / "cut.wav";
    Result r = Run("-q " + c.args + " -o " + out.string() + " " + kTdz3);
    ASSERT_EQ(r.code, 0) << r.err;
    const Sound cut = ReadSound(out);
    // Must stop the test on a mismatch: std::equal below takes its length from the cut alone and
    // would read past the song's samples if the cut were too long.
    ASSERT_EQ(cut.frames, c.frames);
    const auto begin = c.song->samples.begin() + 2 * c.from;
    EXPECT_TRUE(std::equal(cut.samples.begin(), cut.samples.end(), begin));
  }
}

// Trace frames count from the output's first frame: the rows after --start at the frames the
// plain trace gives them, less the frames skipped, under both rules' timing.
TEST_F(ZrvplayRenderOptions, TheTraceCountsFromStart) {
  for (const char* rules : {"faithful", "tracker"}) {
    SCOPED_TRACE(rules);
    const std::string args = std::string("--rules ") + rules + " --trace ";
    Result whole = Run(args + kTdz3), cut = Run(args + "--start 2.0001 " + kTdz3);
    ASSERT_EQ(whole.code, 0) << whole.err;
    ASSERT_EQ(cut.code, 0) << cut.err;
    // 2.0001 * 44100 is 88204.41, which rounds to 88204; a program that truncated or rounded
    // otherwise for another start time would disagree with this.
    const long skipped = std::lround(2.0001 * kRate);
    std::istringstream lines(whole.out);
    std::string expected;
    for (std::string line; std::getline(lines, line);) {
      // stol stops at the first space, so it reads just the frame column. With 88204 frames
      // skipped, a row at frame 88300 is expected at 96, its other columns unchanged.
      const long frame = std::stol(line);
      if (frame >= skipped) expected += std::to_string(frame - skipped) + line.substr(line.find(' ')) + "\n";
    }
    // Without this, two empty traces would count as agreeing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(cut.out, expected);
  }
}

TEST_F(ZrvplayRenderOptions, FloatWavHoldsTheSamplesOverFullScale) {
  const Sound plain = Plain(kTdz3, "--mode 3");
  const fs::path out = dir / "float.wav";
  // The second pass takes the WAV from standard output and saves it over the first file, so both
  // go through the same checks.
  for (const std::string& target : {out.string(), std::string("-")}) {
    SCOPED_TRACE(target);
    Result r = Run("-q --mode 3 --float -o " + target + " " + kTdz3);
    ASSERT_EQ(r.code, 0) << r.err;
    if (target == "-") std::ofstream(out, std::ios::binary) << r.out;  // a header written up front
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 1);
    std::vector<float> samples(size_t(info.frames));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    ASSERT_EQ(samples.size(), plain.samples.size());
    size_t wrong = 0;
    // Exact comparison is right here: a 16-bit value fits a float and dividing by a power of two
    // loses nothing, so -16384 must be -0.5. Counting the mismatches gives one failure instead of
    // one for every sample.
    for (size_t i = 0; i < samples.size(); ++i) wrong += samples[i] != float(plain.samples[i]) / 32768;
    EXPECT_EQ(wrong, 0u);
  }
}

// The tags of a FLAC file's Vorbis comment block, read from its bytes.
std::vector<std::string> FlacComments(const std::string& bytes) {
  std::vector<std::string> comments;
  // Each byte goes through uint8_t first, because a signed char of 0x80 or more would be
  // sign-extended and spoil the higher bytes.
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  // Starts after the 4-byte fLaC marker and steps from one metadata block header to the next until
  // one has the last-block bit set.
  for (size_t at = 4, last = 0; !last && at + 4 <= bytes.size();) {
    const uint8_t head = uint8_t(bytes[at]);
    // Block lengths are big-endian, unlike the little-endian numbers inside the comment block. A
    // first block of 34 bytes puts the next header at 4 + 4 + 34 = 42.
    const size_t size = size_t(uint8_t(bytes[at + 1])) << 16 | size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    last = head & 0x80;
    if ((head & 0x7F) == 4) {
      // Skips the block header, the vendor string's length and the vendor string. With the block
      // at 42 and a vendor of 32 bytes, the comment count is at 82.
      size_t p = at + 4 + 4 + le32(at + 4);
      const uint32_t count = le32(p);
      p += 4;
      for (uint32_t i = 0; i < count; ++i) {
        comments.push_back(bytes.substr(p + 4, le32(p)));
        p += 4 + le32(p);
      }
    }
    at += 4 + size;
  }
  return comments;
}

TEST_F(ZrvplayRenderOptions, ReplayGainTagsTheFlacWithItsLoudnessAndPeak) {
  const fs::path tagged = dir / "tagged.flac", untagged = dir / "untagged.flac";
  ASSERT_EQ(Run("-q --replaygain -o " + tagged.string() + " " + kTdz3).code, 0);
  ASSERT_EQ(Run("-q -o " + untagged.string() + " " + kTdz3).code, 0);
  const Sound sound = ReadSound(tagged);
  EXPECT_EQ(sound.samples, ReadSound(untagged).samples);  // the frames survive the tags' insertion

  ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_I);
  ebur128_add_frames_short(meter, sound.samples.data(), size_t(sound.frames));
  double loudness = 0;
  ebur128_loudness_global(meter, &loudness);
  ebur128_destroy(&meter);
  int peak = 0;
  // Taken as int because -32768 has the magnitude 32768, which int16_t cannot hold.
  for (int16_t v : sound.samples) peak = std::max(peak, std::abs(int(v)));

  std::map<std::string, std::string> tags;
  for (const std::string& c : FlacComments(Slurp(tagged))) tags[c.substr(0, c.find('='))] = c.substr(c.find('=') + 1);
  // Exactly the gain and the peak; the later lookups with [] would add an empty entry for a
  // missing name.
  ASSERT_EQ(tags.size(), 2u);
  std::smatch gain;
  // The match keeps iterators into the string it searched, so it is made on the map's own entry,
  // which outlives gain.
  ASSERT_TRUE(std::regex_match(tags["REPLAYGAIN_TRACK_GAIN"], gain, std::regex(R"((-?[0-9]+\.[0-9]{2}) dB)")))
      << tags["REPLAYGAIN_TRACK_GAIN"];
  // The gain brings the track to -18 LUFS: one measured at -10 needs -8.00 dB. The tolerance is
  // just over the 0.005 that rounding to two decimals can cost.
  EXPECT_NEAR(std::stod(gain[1]), -18 - loudness, 0.006);
  EXPECT_NEAR(std::stod(tags["REPLAYGAIN_TRACK_PEAK"]), peak / 32768.0, 1e-6);
  EXPECT_TRUE(FlacComments(Slurp(untagged)).empty());
}

TEST_F(ZrvplayRenderOptions, AModuleOnStandardInputPlaysAsItsFile) {
  const Sound plain = Plain(kTdz3);
  const fs::path out = dir / "stdin.wav";
  Result r = Run("-q -o " + out.string() + " -", kTdz3);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadSound(out).samples, plain.samples);
  // The same facts but the name; a module's name tells nothing of its format.
  Result info = Run("--info -", kTdz3), named = Run("--info " + kTdz3);
  // Compares from the first line break on, leaving out the line that names the file.
  EXPECT_EQ(info.out.substr(info.out.find('\n')), named.out.substr(named.out.find('\n')));
  EXPECT_EQ(info.out.rfind("file          -\n", 0), 0u) << info.out;
  // Bytes of no kind are taken for an untagged MOD, which has only its file's extension to tell it.
  const fs::path junk = dir / "junk.mod";
  std::ofstream(junk) << "not a module at all";
  Result fromStdin = Run("-o " + out.string() + " -", junk.string()), fromFile = Run("-o " + out.string() + " " + junk.string());
  EXPECT_NE(fromStdin.code, 0);
  EXPECT_EQ(fromStdin.code, fromFile.code);
  // Swaps the "-" in the message for the file's path; the rest of the text must be the same.
  EXPECT_EQ("zrvplay: " + junk.string() + fromStdin.err.substr(std::string("zrvplay: -").size()), fromFile.err);
}

// Headings for the kinds of options, a word for each value and none of the parser's own notes,
// in 80 columns, with examples and the exit codes.
TEST_F(ZrvplayRenderOptions, HelpIsGroupedAndPlain) {
  Result r = Run("--help");
  ASSERT_EQ(r.code, 0);
  size_t at = 0;
  for (const char* heading : {"Playing:", "Rendering:", "Sound:", "Machine:", "Keys while playing:", "Examples:",
                              "Exit status:"}) {
    // The line breaks on both sides make the heading a line of its own, so the same word within a
    // sentence does not count. Something must also come before the first heading, as its position
    // has to be above 0.
    size_t found = r.out.find(std::string("\n") + heading + "\n");
    EXPECT_NE(found, std::string::npos) << heading;
    EXPECT_GT(found, at) << heading << " out of order";
    at = found;
  }
  // Searched for in the whole text with case respected, so a new description containing INT or
  // TEXT in capitals fails as well.
  for (const char* note : {"TEXT", "REQUIRED", "NONNEGATIVE", "{false}", "INT", "FLOAT", "UINT", "Excludes", "in ["}) {
    EXPECT_EQ(r.out.find(note), std::string::npos) << note << " in\n" << r.out;
  }
  for (const char* shown : {"--start SECONDS", "--end SECONDS", "--rate HZ", "--float", "--replaygain", "--flac",
                            "--interpolate,--no-interpolate", "-o,--wav FILE|FOLDER/", "  74 "}) {
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
  }
  std::istringstream lines(r.out);
  // size() counts bytes, so a character outside ASCII uses up more than one of the 80.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace zrvtest
