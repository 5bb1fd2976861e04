// Test support for the replayer and mixer: songs built in memory as the loaders would leave them
// (packed patterns, samples with their tails), a player started on them, and renders half by half.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "player/load/song.h"
#include "player/replay/replay.h"

namespace zrv::testing {

// One cell of a pattern; notes are 0..119 or kKeyOff, instruments 0-based.
struct Cell {
  uint8_t row = 0;
  uint8_t channel = 0;
  uint8_t note = kNoNote;
  uint8_t instrument = kNoInstrument;
  uint16_t volume = kNoVolume;
  int effect = -1;  // -1: no effect field
  uint8_t parameter = 0;
};

struct SampleShape {
  std::vector<int8_t> data;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
  uint16_t volume = 64;
  uint16_t c4Speed = 8363;
  int8_t relativeNote = 0;
  int8_t finetune = 0;
  uint8_t panning = 128;
};

enum class Format { Xm, XmAmiga, Mod, S3m };

// Boots the machine and clears every part of the player; the song gets the format's flags,
// lastChannel = channels − 1 and the pitch tables.
void BootSong(Format format, int channels, const platform::Profile& profile = {});
// Samples and patterns from here on go to XMS, read through flat addresses.
void UseXmsStore();
// A sample in conventional memory (or XMS on the flat store), followed by its 512-byte tail.
uint8_t AddSample(const SampleShape& shape);
// XM: instrument i plays sample s on every note.
void AddInstrument(uint8_t instrument, uint8_t sample, uint16_t fadeout = 0);
// XM: a volume or panning envelope of (x, y) points for an instrument.
void SetEnvelope(uint8_t instrument, bool panning, const std::vector<std::pair<int16_t, int16_t>>& points,
                 uint8_t flags, uint8_t sustain = 0, uint8_t loopStart = 0, uint8_t loopEnd = 0);
void SetPattern(uint8_t pattern, int rows, const std::vector<Cell>& cells);
// Order entries by pattern number; 254 and 255 are skip and end entries.
void SetOrders(const std::vector<int>& orders);
// Mixer options of a finished load, the rate, then the replay start of the control interface.
void StartSong(uint32_t rate = 44100, uint8_t outputMode = 1, uint8_t interpolation = 0);

// Runs one tick of the replayer (as the tick clock does).
void Tick(int count = 1);

// Runs ticks and lists the rows read, by tick number (1 = the first tick after the start).
struct RowRead {
  int tick;
  uint8_t order;
  uint8_t row;
};
std::vector<RowRead> RunRows(int ticks);
// "order:row" of each row read, for compact expectations.
std::string RowList(const std::vector<RowRead>& rows);

// A row as the trackers' rules play it: its place and the ticks it lasts, printed "order:rowxticks".
struct PlayedRow {
  int order, row, ticks;
  friend bool operator==(const PlayedRow&, const PlayedRow&) = default;
};
inline void PrintTo(const PlayedRow& r, std::ostream* os) { *os << r.order << ":" << r.row << "x" << r.ticks; }
// Runs the started song for ticks, counted from its first row read (the ticks before it are not
// counted), and lists each row read with the ticks until the next (the last with those left).
std::vector<PlayedRow> PlayRows(int ticks);

// Renders frames (whole halves) through MixHalf into a 16-bit interleaved vector; 8-bit output
// is widened back (value − 128) × 256. halfFrames is the half size in frames.
std::vector<int16_t> Render(uint32_t frames, uint32_t halfFrames = 1024);

// Renders in halves of 2000 frames until the song ends or maxFrames; returns the frames rendered.
// Each half stays in the buffer of virtual memory it was mixed into, as a player's does until
// the card has played it.
uint32_t RenderSong(uint32_t maxFrames);

// The row ticks of a song: at which output frame each row was read.
struct RowTime {
  uint32_t frame;
  uint8_t order;
  uint8_t pattern;
  uint8_t row;
};
// Renders block by block until the song ends or maxFrames; frames counts the frames rendered.
// With audio, the rendered frames are appended to it.
std::vector<RowTime> Timeline(uint32_t maxFrames, uint32_t* frames = nullptr, std::vector<int16_t>* audio = nullptr);

// Loads a module file through the player's load driver on the booted machine; returns PlayerError.
int LoadModule(const std::string& directory, const std::string& fileName);
// Output, options and replay start as a host does after a load (16-bit stereo, interpolation on).
void StartLoadedSong(uint32_t rate, uint8_t songEndMode);

// A 16-bit PCM WAV file.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate, int channels);

}  // namespace zrv::testing
