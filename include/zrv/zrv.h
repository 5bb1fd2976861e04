// zrv: a player of XM, MOD, S3M, IT, MTM, 669, WAV and XI files. Each Player owns a module and the
// virtual PC it plays on, and renders its song into the caller's buffer in virtual time; players
// are independent of each other and may be used from different threads at the same time (one
// player by one thread at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The library's version: what this header declares; zrv_version() in <zrv/zrv_c.h> is what is linked.
#define ZRV_VERSION_MAJOR 0
#define ZRV_VERSION_MINOR 2
#define ZRV_VERSION_PATCH 0

// What the shared library exports: the classes below; everything else in it is hidden.
#define ZRV_API __attribute__((visibility("default")))

namespace zrv {

// Loading and playing fail with Error; settings out of their ranges and calls with arguments out of
// theirs (a channel the song does not have, a volume above 64) throw std::invalid_argument.
class ZRV_API Error : public std::runtime_error {  // what() is PlayerErrorText: "Error 24 : Unknown file type"
 public:
  Error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int Code() const { return code_; }       // the PlayerError number

 private:
  int code_;
};

// How a song is played: faithful, by this player's own rules (the show's, and the default); or tracker, each format as its own tracker played it (XM as FastTracker 2, MOD as
// ProTracker or Soundtracker, S3M as Scream Tracker 3, MTM as MultiTracker, 669 as Composer 669).
enum class Rules { Faithful, Tracker };

// The card's output. A Sound Blaster 16 plays 16 bits, the cards before it 8; a Sound Blaster 2 mono.
enum class OutputMode { Stereo8, Stereo16, Mono8, Mono16 };

// Where the song ends. AtRepeat: where it comes back to a row it has played, by a jump, a break or
// the wrap of its orders, or in the same state by its pattern loops alone. AtLastRow: after the
// last row of the last order has played its ticks (jumps back and breaks there are ignored).
// Never: it restarts at the end of the orders for ever.
enum class SongEnd { AtRepeat, AtLastRow, Never };

struct Settings {
  uint32_t rate = 44100;      // Hz asked for, 8000..192000 exactly on the default machine (machine "");
                              // Player::Rate() is what the card plays
  OutputMode mode = OutputMode::Stereo16;
  bool interpolate = true;    // linear interpolation between sample frames
  int filterPasses = 0;       // passes of the output filter, 0..255; 0 is off
  int amplification = -1;     // 0..65535 (no unit: the volume table's factor); -1: from the channel count
  int panning = -1;           // stereo separation -64..64; -1: the file's pans
  int masterVolume = 64;      // 0..64
  SongEnd songEnd = SongEnd::AtRepeat;
  int repeat = 0;             // AtRepeat: plays of the detected loop after the first; -1 for ever
  // How far the tick clock looks for the song's end (Describe) or an order (SeekOrder): a song
  // that has not ended after this long never ends, an order not reached by then is never played.
  double longestSongSeconds = 4 * 3600;  // seconds of song time
  // The card's DMA buffer, 128..65535 bytes (taken down to a multiple of 128): what is mixed ahead
  // of what is heard. A small one hears volume, mutes and MIDI sooner; the frames are the same but
  // for the filter's, which smooths each half of the buffer on its own.
  uint32_t bufferBytes = 16000;
  std::string machine;        // virtual PC profile; "" is the default machine
  Rules rules = Rules::Faithful;
};

// The texts of Info and Sample (title, names, the format's tag) are UTF-8: the file's code page 437
// converted, with control bytes as spaces, and what follows a NUL and the spaces at the end dropped.
// Lengths and loop points are in sample frames (a 16-bit sample's frame is two bytes).
struct Sample {
  std::string name;
  uint32_t length, loopStart, loopLength;  // frames; loopLength 0: no loop
  int bits;                                // 8 or 16
  uint32_t c4Speed;                        // Hz of the middle note
  int volume;                              // 0..64
  std::string fileName;                    // the DOS file name it was loaded from, where the format keeps one (IT); else ""
};

struct Info {
  std::string format, title;  // the format's readable name, and the song's title
  std::string rules;          // the rules the song plays by: "faithful", or its tracker's name
  std::string tracker;        // the program the file says made it, where its format stores that; else ""
  std::string message;        // the song's message, each line ended by '\n', where its format keeps one (IT); else ""
  int channels, orders, patterns;
  std::vector<std::string> instruments;
  std::vector<Sample> samples;
  double seconds;             // the song's duration as Render would play it
  std::string sampleStore;    // where the samples are kept: "XMS", "EMS" or "conventional memory"
  bool fileTruncated, samplesTruncated, patternsDamaged;  // what the loader found missing or broken
};

// Where a render is: the order, pattern and row of its last frame, the speed in ticks a row and the
// tempo in BPM, and the seconds of song time from the start.
struct Position { int order, pattern, row, speed, tempo; double seconds; };

// The format's readable name as the bytes of a module file say it ("FastTracker 2 XM"), or "" when
// they say none (a 15-sample MOD tells itself only by its file name).
ZRV_API std::string Probe(const void* data, size_t size);
// The file name extensions the player loads, in lower case, without the dot.
ZRV_API std::vector<std::string> SupportedExtensions();

struct Instance;

// A player that was moved from holds nothing: every method but assignment and destruction throws
// std::logic_error on it.
class ZRV_API Player {
 public:
  static Player FromFile(const std::string& path, const Settings& settings = {});
  static Player FromMemory(const void* data, size_t size, const Settings& settings = {});
  Player(Player&&) noexcept;
  Player& operator=(Player&&) noexcept;
  ~Player();
  const Info& Describe() const;
  uint32_t Rate() const;      // frames per second of Render's output
  int Channels() const;       // 1 or 2
  int Bits() const;           // 8 or 16: the card's samples (Render widens 8-bit ones, value x 256)
  // Interleaved frames into out (frames x Channels() values); returns the frames written, fewer
  // than asked only at the song's end. The float form gives the same values divided by 32768.
  size_t Render(int16_t* out, size_t frames);
  size_t Render(float* out, size_t frames);
  bool Ended() const;
  Position Where() const;
  void SeekOrder(int order);  // an order past the last is the last
  // Plays on from the row of the order: orders 0 .. Info::orders - 1, rows of the order's pattern.
  // It lands where a render from the start would first play that row; an order the song never
  // plays is entered directly. Out of range: std::invalid_argument.
  void SeekOrderRow(int order, int row);
  // A seek past the end of a song that ends ends it. A song that plays for ever (repeat -1, mode 2,
  // or a cycle that mode 1 never leaves) is played only until its cycle shows, the first return to
  // a row in the same state; whole cycles are then stepped over. The seek lands on the row a render
  // from the start would play there, but what still sounds from before it (voices, envelopes,
  // samples in mid-play) is that of an earlier pass of the cycle and may differ from the render's.
  void SeekSeconds(double seconds);

  // Beyond playing a song through, for live players and row traces:
  uint64_t RowsPlayed() const;                    // rows begun by the last frame rendered
  int Voices() const;                             // voices sounding in what was mixed last
  // Per channel (Info::channels of them), 0..1: the loudest volume its voice was set to during the
  // last Render call (the voice's volume over 64, 0 when it was silent or muted), read each time
  // the card takes a block, from the voices as they are being mixed: the card's buffer ahead of
  // what it plays. It follows the voices' volumes, not the samples' waveforms. All 0 before the
  // first render.
  std::vector<float> ChannelLevels() const;
  void SetMasterVolume(int volume);               // 0..64; the frames already mixed keep theirs
  void SetChannelMuted(int channel, bool muted);  // channels 0 .. Info::channels - 1
  // Live MIDI input (a Sound Blaster 16 machine, which has the MPU-401): the module's instruments
  // are played from MIDI bytes instead of its song, which stands still; bytes sent are heard from
  // the frames mixed after them.
  void SetMidiInput(bool on);
  void SendMidi(const uint8_t* bytes, size_t count);

 private:
  explicit Player(std::unique_ptr<Instance> instance);
  Instance& Self() const;  // the player's instance; throws when it was moved from
  std::unique_ptr<Instance> instance_;
};

}  // namespace zrv
