// What a library Player owns: its virtual PC, its player state and what it has handed out; each of
// its methods binds the first two to the calling thread while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/spare_blocks.h"
#include "player/control/context.h"
#include "player/load/detect.h"
#include "zrv/zrv.h"

namespace zrv {

struct Instance {
  // A player's block goes to the next player built on the thread (a fuzzer builds thousands).
  static void* operator new(size_t size) { return platform::TakeBlock(size, false); }
  static void operator delete(void* block, size_t size) { platform::KeepBlock(block, size); }

  Settings settings;
  platform::Machine machine;
  PlayerContext context;
  std::optional<PlayerContext> atStart;  // the player as it started, for the song's duration
  Info info;
  bool durationKnown = false;
  bool started = false;
  uint32_t rate = 0;  // frames per second the card plays
  // The card plays what was mixed one buffer earlier: its first frames are the silence the buffer
  // started with, and after a rewind those mixed before it. They are dropped, the rest heard.
  uint64_t stale = 0;
  std::vector<int16_t> heard;  // stereo song frames the card has played, not yet all handed out
  size_t heardTaken = 0;       // of them, the ones handed out
  uint64_t heardSince = 0;     // song frames the card has played since the last rewind
  uint64_t epochStart = 0;     // the song frame at which mixing went on after the last rewind
  uint64_t framesOut = 0;      // the song frame to be handed out next
  // While a render runs the card: the caller's buffer where the frames heard go at once (when none
  // wait in heard), and how many frames it still takes.
  int16_t* renderTo = nullptr;
  size_t renderRoom = 0;
  Position position{};         // the row of the last frame handed out
  uint64_t rowsPlayed = 0;
  std::vector<uint8_t> levels;  // per channel, the loudest voice volume (0..64) of the current render
};

// The record that makes the instance's machine and player the calling thread's.
inline platform::Bound BoundTo(Instance& instance) { return BoundTo(instance.machine, instance.context); }

// A module in the caller's memory, seen by the machine's DOS as a file while it loads.
struct MemoryImage {
  const void* data;
  size_t size;
};

// Boots the machine, initialises the card, loads the module from the DOS name (or from the image
// under that name) and sets every option, then starts; throws Error with the player's number when
// a step fails.
void SetUp(Instance& instance, const std::string& dosName, std::optional<MemoryImage> image = std::nullopt);

// Back to the start of the song, with nothing heard yet: the card plays on, and what it still has
// from before is dropped.
void Rewind(Instance& instance);
// Mixing goes on from the song frame the tick clock has reached (after a seek that ran it alone).
void ContinueFromTickClock(Instance& instance);
// Runs the card until, at most, the time its frames take, handing what it plays straight into out
// (of room frames); returns the frames that went there.
size_t RenderInto(Instance& instance, int16_t* out, size_t room, uint64_t frames);

// The frames the bound player mixes in that many seconds, for a run of the tick clock: none for a
// negative or infinite time, and at most some thirty thousand years' worth.
uint64_t TickClockFrames(double seconds);

// A sample file's key, struck on its first channel: it plays the sample once.
void StrikeSampleKey();

// Takes up to frames song frames from what the card has played, interleaved in the output's
// channels; returns how many.
size_t TakeHeard(Instance& instance, int16_t* out, size_t frames);
bool SongOver(const Instance& instance);
// Raises the bound player's channel levels to the volumes its voices have now.
void NoteLevels(Instance& instance);

// The amplification of a song of that many channels when the settings leave it to the player.
uint16_t DefaultAmplification(int channels);

// The first bytes of a module, as detection reads them.
HeaderProbe ProbeOf(const void* data, size_t size);
// What the bytes say they are, as the loader reads them under a name without an extension.
ModuleKind KindByTheirBytes(const HeaderProbe& probe);
// The program a file of that kind names as its maker in its header, or "".
std::string TrackerOf(ModuleKind kind, const HeaderProbe& probe);
// Up to count bytes of the module file from at on: fewer where the file ends before.
using ModuleBytes = std::function<std::string(uint32_t at, uint32_t count)>;
// The song's message where a file of that kind keeps one, its lines ended by '\n'; else "".
std::string MessageOf(ModuleKind kind, const HeaderProbe& probe, const ModuleBytes& read);

// The facts of the loaded song, but its duration.
Info DescribeSong();
// The duration of the song from its start, found by running the tick clock on a copy.
double SongSeconds(Instance& instance);

}  // namespace zrv
