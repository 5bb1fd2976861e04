// Loads the input through zrv::Player::FromMemory on the machine and with the settings its last
// byte picks, describes it (which runs the tick clock to the song's end, or for as long as the
// driver lets it), renders a moment, seeks where the byte before picks and renders another: every
// load ends with a player or a zrv::Error, and nothing faults, hangs or throws anything else.
#include "fuzz/driver.h"

#include <zrv/zrv.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fuzz {

namespace {

// The tick clock's run through the song for its duration (and to an order sought) walks the
// replayer through every row it plays; the renders need only start the card and the mixer, and a
// small buffer lets them start at once (the frames are the same at any size).
constexpr double kLongestSongSeconds = 2;
constexpr size_t kFramesEachSide = 256;  // of output, before and after the seek
constexpr uint32_t kBufferBytes = 256;
constexpr size_t kBlockFrames = 128;  // each Render call's
constexpr uint32_t kRates[] = {8000, 16000};
// SB16 with XMS, SB Pro with EMS, and a machine with conventional memory only. A quarter megabyte
// of XMS or EMS holds the samples and patterns of any input of the runs' size (100 KB), and keeps a
// player cheap to build (a start clears its memory, and the duration of a sample file copies it).
constexpr const char* kMachines[] = {"card=sb16,xms=256K,ems=0", "card=sbpro,xms=0,ems=256K", "card=sb16,xms=0,ems=0"};

// The options byte: bits 0-1 the machine, 2-3 the output mode, 4 the rate, 5 interpolation, 6-7
// the song's end: where it repeats, the replayer's modes 1 and 2, or one repeat played.
zrv::Settings SettingsFor(uint8_t options) {
  zrv::Settings s;
  s.machine = kMachines[(options & 3) % 3];
  s.mode = zrv::OutputMode(options >> 2 & 3);
  s.rate = kRates[options >> 4 & 1];
  s.interpolate = options >> 5 & 1;
  const int end = options >> 6;
  s.songEnd = zrv::SongEnd(end == 3 ? 0 : end);
  s.repeat = end == 3 ? 1 : 0;
  s.longestSongSeconds = kLongestSongSeconds;
  s.bufferBytes = kBufferBytes;
  return s;
}

bool HasWord(const std::string& text, std::string_view word) {
  return (" " + text + " ").find(" " + std::string(word) + " ") != std::string::npos;
}

// Renders up to frames; a render returns fewer than asked only at the song's end.
void Play(zrv::Player& player, size_t frames) {
  std::vector<int16_t> block(kBlockFrames * size_t(player.Channels()));
  for (size_t done = 0; done < frames;) {
    const size_t wanted = std::min(kBlockFrames, frames - done);
    const size_t got = player.Render(block.data(), wanted);
    if (got > wanted || (got < wanted && !player.Ended())) __builtin_trap();
    if (got < wanted) return;
    done += got;
  }
}

// The seek byte: an even value seeks order value / 2, an odd one (value / 2) 128ths of the way
// through the tick clock's run for the duration. A song that does not end in that run seeks by time.
void Seek(zrv::Player& player, uint8_t choice) {
  if (choice & 1 || std::isinf(player.Describe().seconds)) {
    player.SeekSeconds((choice >> 1) * kLongestSongSeconds / 128);
  } else {
    player.SeekOrder(choice >> 1);
  }
}

}  // namespace

int RunModule(const uint8_t* data, size_t size, std::string_view formatWord) {
  const uint8_t options = size ? data[size - 1] : 0;
  const uint8_t seek = size > 1 ? data[size - 2] : 0;
  // Settings are the driver's own and valid: std::invalid_argument would be its fault, and escapes.
  try {
    zrv::Player player = zrv::Player::FromMemory(data, size, SettingsFor(options));
    const std::string& format = player.Describe().format;  // the duration runs the tick clock
    if (!formatWord.empty() && !HasWord(format, formatWord)) return -1;
    Play(player, kFramesEachSide);
    Seek(player, seek);
    Play(player, kFramesEachSide);
  } catch (const zrv::Error&) {
    // Refused, with the loader's number and text.
  }
  return 0;
}

}  // namespace fuzz
