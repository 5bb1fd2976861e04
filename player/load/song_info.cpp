/*
 * Builds a plain text report of the loaded song by appending one formatted line after another to a
 * string. It only reads: header values and sample records come from the thread's current song, the
 * store's name from the sample store flags, and instrument names from their block on the song
 * heap. Small helpers clean up the fixed-width names and format each line.
 */
#include "player/load/song_info.h"

#include <cstdio>

#include "platform/memory.h"
#include "player/load/song.h"

namespace zrv {

namespace {

// Control characters, NUL included, become blanks before the blanks at the end are cut. The cast
// keeps bytes from 0x80 up out of that test where char is signed. An all-blank name gives npos + 1
// = 0, so everything is erased.
std::string Trimmed(const char* chars, size_t width) {
  std::string s(chars, width);
  for (char& c : s) {
    if (uint8_t(c) < 0x20) c = ' ';
  }
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

const char* FormatName() {
  if (song->isXm) return "XM";
  if (song->isMod) return "MOD";
  if (song->isS3m) return "S3M";
  if (song->isMtm) return "MTM";
  if (song->is669) return "669";
  if (song->isWav) return "WAV";
  if (song->isXi) return "XI";
  return "none";
}

const char* StoreName() {
  if (sampleStore->xms) return "XMS";
  if (sampleStore->ems) return "EMS";
  if (sampleStore->conventional) return "conventional";
  return "none";
}

// Text beyond 159 characters is cut off, together with its newline.
std::string Line(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

std::string DescribeSong() {
  std::string out;
  out += Line("format      %s \"%s\"\n", FormatName(), std::string(song->formatTag.view()).c_str());
  out += "name        \"" + Trimmed(song->name, kNameChars) + "\"\n";
  out += Line("channels    %d\n", song->lastChannel + 1);
  out += Line("orders      %d\n", song->lastOrder + 1);
  out += Line("patterns    %d (%d loaded, %d bytes packed)\n", int(song->patternCount),
              song->loadedPatternCount, int(song->patternMemory));
  out += Line("speed       %d, tempo %d, %s frequencies\n", song->initialSpeed, song->initialTempo,
              song->linearFrequencies ? "linear" : "Amiga");
  out += Line("instruments %d (%d used)\n", song->instrumentCount, song->usedInstrumentCount);
  for (int i = 0; i < song->instrumentCount && song->instrumentNames != platform::FarPtr{}; ++i) {
    const char* name = reinterpret_cast<const char*>(
        platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars))));
    out += Line("  %3d \"%s\"", i + 1, Trimmed(name, kNameChars).c_str());
    const Instrument& ins = song->instruments[i];
    // Halved because firstSample holds twice the sample number: 6 prints as 3, counted from 0 like
    // the sample list below, while instruments count from 1.
    if (ins.firstSample != kNoSample) out += Line(" first sample %d", ins.firstSample / 2);
    out += "\n";
  }
  out += Line("samples     %d in %s memory\n", song->sampleCount, StoreName());
  for (int s = 0; s < song->sampleCount; ++s) {
    const SampleHeader& h = song->samples[s];
    out += Line("  %3d length %d stored %d loop %d+%d%s %d-bit c4 %d volume %d\n", s, int(h.length),
                int(h.storedLength), int(h.loopStart), int(h.loopLength), h.loopMode ? " on" : " off",
                h.bits, h.c4Speed, h.volume);
  }
  // Up to 8 bytes missing at the end are tolerated: with a fileSize of 1000, a fileEnd of 1008
  // gives "no" and 1009 gives "yes".
  out += Line("truncated   samples %s, file %s\n", song->samplesTruncated ? "yes" : "no",
              song->fileSize + 8 < song->fileEnd ? "yes" : "no");
  out += Line("damaged     patterns %s\n", song->patternsDamaged ? "yes" : "no");
  return out;
}

}  // namespace zrv
