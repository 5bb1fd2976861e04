// Soundtracker's 15-sample files under the tracker rules: what the file's D commands mean and the
// CIA tempo its header may set.
#pragma once

#include <cstdint>

namespace zrv {

// Marks the song as Soundtracker's, reads its patterns for the meaning of D and takes the tempo
// from the header byte after the song length. Runs once the MOD header has been read.
void SetSoundtrackerRules(uint8_t tempoByte, uint32_t patternsAt, uint32_t bytesPerPattern);

// Soundtracker 2.0's patterns, told from those of the versions where D slides the volume, read cell
// by cell in file order: a file with a B is 2.0's; one with D's is too, unless an A follows its last
// D and the run of D's since the A before that holds three or more (a song sliding with D beside A).
struct DCommandScan {
  bool jumps = false;   // a B was seen
  bool breaks = false;  // the D's so far read as breaks
  int sinceSlide = 0;   // D's since the last A
  bool BreaksWithD() const { return jumps || breaks; }
};
void ScanDCommands(DCommandScan& scan, const uint8_t* cells, uint32_t count);

// The tempo of a CIA timer of (240 - byte) x 122 clocks of 709379 Hz, rounded to the nearest
// whole tempo and at most 255; 0 for a byte that sets none (0, 0x78 and 240 on).
uint8_t SoundtrackerCiaTempo(uint8_t byte);

}  // namespace zrv
