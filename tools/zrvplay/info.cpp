// --info: what the loader made of the file, read from the song model after a load without a card.
#include <cstdio>
#include <string>

#include "player/control/player.h"
#include "player/load/song.h"
#include "platform/memory.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

std::string Trimmed(const char* chars, size_t n) {
  std::string text(chars, n);
  size_t end = text.find_last_not_of(" \0", std::string::npos, 2);
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string InstrumentName(int i) {
  const auto* bytes = reinterpret_cast<const char*>(platform::RealPtr(
      platform::Offset(zrv::song->instrumentNames, uint16_t(i * zrv::kNameChars))));
  return Trimmed(bytes, zrv::kNameChars);
}

const char* StoreName() {
  const zrv::SampleStore& s = *zrv::sampleStore;
  return s.xms ? "XMS" : s.ems ? "EMS" : s.conventional ? "conventional memory" : "none";
}

const char* YesNo(uint16_t flag) { return flag ? "yes" : "no"; }

}  // namespace

int RunInfo(const Options& options) {
  using zrv::song;
  if (int code = SetUpPlayer(options, false)) return code;
  zrv::PlayerStatus s{};
  zrv::PlayerGetStatus(s);
  std::printf("file          %s\n", options.file.c_str());
  std::printf("format        %.*s\n", int(song->formatTag.length), song->formatTag.chars);
  std::printf("name          %s\n", Trimmed(song->name, zrv::kNameChars).c_str());
  std::printf("channels      %u\n", s.LastChannel + 1u);
  std::printf("orders        %u\n", s.LastOrder + 1u);
  std::printf("patterns      %u (%u loaded)\n", s.PatternCount, s.PatternsLoaded);
  std::printf("instruments   %u (%u used)\n", s.InstrumentCount, s.UsedInstruments);
  std::printf("samples       %u (%u with data)\n", s.SampleCount, s.SamplesLoaded);
  std::printf("speed/tempo   %u/%u\n", s.Speed, s.Tempo);
  std::printf("frequencies   %s\n", s.LinearFrequencies ? "linear" : "Amiga periods");
  std::printf("sample store  %s\n", StoreName());
  std::printf("file cut      %s\n", YesNo(s.FileTruncated));
  std::printf("samples cut   %s\n", s.SamplesTruncated == 0 ? "no" : s.SamplesTruncated == 1 ? "to 64000 bytes" : "yes");
  std::printf("patterns bad  %s\n", YesNo(s.PatternsDamaged));
  std::printf("\n ins  name\n");
  for (int i = 0; i < song->instrumentCount; ++i) std::printf(" %3d  %s\n", i + 1, InstrumentName(i).c_str());
  bool xmOrXi = song->isXm || song->isXi;
  int samples = xmOrXi ? song->sampleCount : song->instrumentCount;
  std::printf("\n smp   length  loop start  loop length  bits  c4 speed  volume\n");
  for (int i = 0; i < samples && i < zrv::kMaxSamples; ++i) {
    const zrv::SampleHeader& h = song->samples[i];
    std::printf(" %3d  %7d  %10d  %11d  %4u  %8u  %6u\n", i + 1, h.length, h.loopStart, h.loopLength, h.bits,
                h.c4Speed, h.volume);
  }
  zrv::PlayerStop();  // gives the song's memory back
  return 0;
}

}  // namespace zrvplay
