/*
 * Decides how a module's D commands and tempo byte are to be read. SetSoundtrackerRules has the
 * patterns read one by one into a work block, feeds their cells to one running scan, and then
 * writes the verdict and any tempo to the song. The song is changed only once the reading has
 * ended without PlayerError.
 */
#include "player/load/soundtracker.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/load/load_state.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/load/tracker_rules.h"

namespace zrv {

namespace {

constexpr uint8_t kEffectA = 0x0A, kEffectB = 0x0B, kEffectD = 0x0D;
constexpr int kSlideRun = 3;  // D's before an A that make D a slide
constexpr uint8_t kNoCiaTempo = 0x78;
constexpr uint32_t kCiaCycleBase = 240;
constexpr uint32_t kCiaClocksPerStep = 122;
constexpr uint32_t kCiaClock = 709379;  // Hz, a PAL Amiga's
constexpr uint32_t kMaxTempo = 255;
constexpr uint32_t kCellBytes = 4;

struct PatternReader {
  PlayerFile file;
  platform::FarPtr work;
  uint32_t at = 0, bytes = 0;
  DCommandScan scan;
};

void ScanPatterns(PatternReader& r) {
  for (int p = 0; p < song->patternCount && !PlayerError; ++p) {
    FileSeek(r.file, r.at + uint32_t(p) * r.bytes);
    if (PlayerError) return;
    const uint16_t got = FileRead(r.file, r.work, uint16_t(r.bytes));
    if (PlayerError) return;
    // The scan carries over from pattern to pattern, so a run of D's may span two. A short read is
    // scanned up to its last whole cell.
    ScanDCommands(r.scan, platform::RealPtr(r.work), got / kCellBytes);
  }
}

}  // namespace

void ScanDCommands(DCommandScan& scan, const uint8_t* cells, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t effect = cells[kCellBytes * k + 2] & 0x0F;
    if (effect == kEffectB) {
      scan.jumps = true;
    } else if (effect == kEffectD) {
      scan.breaks = true;
      ++scan.sinceSlide;
    } else if (effect == kEffectA) {
      // D D D A turns breaks off, while a lone D before an A leaves it on. A later D turns it on
      // again.
      if (scan.sinceSlide >= kSlideRun) scan.breaks = false;
      scan.sinceSlide = 0;
    }
  }
}

uint8_t SoundtrackerCiaTempo(uint8_t byte) {
  if (byte == 0 || byte == kNoCiaTempo || byte >= kCiaCycleBase) return 0;
  // tempo = 2.5 s / tick = 2.5 x 709379 / ((240 - byte) x 122), rounded to nearest.
  const uint32_t twiceClocks = 2 * kCiaClocksPerStep * (kCiaCycleBase - byte);
  // Both sides are doubled to keep 2.5 whole, and half the divisor is added to round. Byte 100
  // gives (3546895 + 17080) / 34160 = 104; byte 200 gives 363, which is held at 255.
  const uint32_t tempo = (5 * kCiaClock + twiceClocks / 2) / twiceClocks;
  return uint8_t(std::min(tempo, kMaxTempo));
}

void SetSoundtrackerRules(uint8_t tempoByte, uint32_t patternsAt, uint32_t bytesPerPattern) {
  PatternReader reader;
  reader.at = patternsAt;
  reader.bytes = bytesPerPattern;
  ReadModuleFile(reader, bytesPerPattern, ScanPatterns);
  if (PlayerError) return;
  SetSoundtrackerD(song->rules, reader.scan.BreaksWithD());
  song->rules.loopOnly = true;
  if (const uint8_t tempo = SoundtrackerCiaTempo(tempoByte)) song->initialTempo = tempo;
}

}  // namespace zrv
