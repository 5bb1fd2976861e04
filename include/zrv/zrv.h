// zrv: a player of XM, MOD, S3M, MTM, 669, WAV and XI files. Each Player owns a module and the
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

// What the shared library exports: the classes below; everything else in it is hidden.
#define ZRV_API __attribute__((visibility("default")))

namespace zrv {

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

struct Settings {
  uint32_t rate = 44100;      // asked for; Player::Rate() is what the card plays
  int mode = 1;               // 0 8-bit stereo, 1 16-bit stereo, 2 8-bit mono, 3 16-bit mono
  bool interpolate = true;
  int filterPasses = 0;
  int amplification = -1;     // -1: from the channel count
  int panning = -1;           // -1: the file's pans; else -64..64
  int masterVolume = 64;
  // The replayer's end modes: 0 ends where the song comes back to a row it has played, by a jump,
  // a break or the wrap of its orders, or in the same state by its pattern loops alone; 1 ends
  // after the last row of the last order has played its ticks (jumps back and breaks there are
  // ignored); 2 restarts at the end of the orders for ever.
  int songEnd = 0;
  int repeat = 0;             // mode 0: plays of the detected loop after the first; -1 for ever
  // How far the tick clock looks for the song's end (Describe) or an order (SeekOrder): a song
  // that has not ended after this long never ends, an order not reached by then is never played.
  double longestSongSeconds = 4 * 3600;
  // The card's DMA buffer, 128..65535 bytes (taken down to a multiple of 128): what is mixed ahead
  // of what is heard. A small one hears volume, mutes and MIDI sooner; the frames are the same but
  // for the filter's, which smooths each half of the buffer on its own.
  uint32_t bufferBytes = 16000;
  std::string machine;        // virtual PC profile; "" is the default machine
  Rules rules = Rules::Faithful;
};

// The texts of Info and Sample (title, names, the format's tag) are UTF-8: the file's code page 437
// converted, with control bytes as spaces, and what follows a NUL and the spaces at the end dropped.
struct Sample { std::string name; uint32_t length, loopStart, loopLength; int bits; uint32_t c4Speed; int volume; };

struct Info {
  std::string format, title;
  std::string rules;          // the rules the song plays by: "faithful", or its tracker's name
  int channels, orders, patterns;
  std::vector<std::string> instruments;
  std::vector<Sample> samples;
  double seconds;             // the song's duration as Render would play it
  std::string sampleStore;    // where the samples are kept: "XMS", "EMS" or "conventional memory"
  bool fileTruncated, samplesTruncated, patternsDamaged;  // what the loader found missing or broken
};

struct Position { int order, pattern, row, speed, tempo; double seconds; };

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
  size_t Render(int16_t* out, size_t frames);  // interleaved; fewer than asked only at the end
  bool Ended() const;
  Position Where() const;
  void SeekOrder(int order);
  // A seek past the end of a song that ends ends it. A song that plays for ever (repeat -1, mode 2,
  // or a cycle that mode 1 never leaves) is played only until its cycle shows, the first return to
  // a row in the same state; whole cycles are then stepped over. The seek lands on the row a render
  // from the start would play there, but what still sounds from before it (voices, envelopes,
  // samples in mid-play) is that of an earlier pass of the cycle and may differ from the render's.
  void SeekSeconds(double seconds);

  // Beyond playing a song through, for live players and row traces:
  uint64_t RowsPlayed() const;                    // rows begun by the last frame rendered
  int Voices() const;                             // voices sounding in what was mixed last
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
