// ReplayGain for a FLAC render: the loudness of what was written, measured by libebur128 as it
// goes, and the track's gain and peak put into the finished file as Vorbis comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

constexpr double kReplayGainReferenceLufs = -18;  // ReplayGain 2.0's reference loudness

class LoudnessMeter {
 public:
  LoudnessMeter() = default;
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;
  ~LoudnessMeter();

  bool Start(uint32_t rate, int channels);
  void Stop();
  void Add(const int16_t* frames, size_t count);  // interleaved
  bool Active() const { return state_ != nullptr; }
  // "REPLAYGAIN_TRACK_GAIN=-3.21 dB" and "REPLAYGAIN_TRACK_PEAK=0.912345"; a silent track has no gain.
  std::string GainTag() const;
  std::string PeakTag() const;

 private:
  struct State;  // libebur128's, whose struct has no name to declare
  State* state_ = nullptr;
  int channels_ = 0;
};

// Adds the comments to the Vorbis comment block of the FLAC file open on fd (one is made after
// the stream info when there is none) and writes the file again. False with the cause.
bool AddFlacComments(int fd, const std::string& first, const std::string& second, std::string& error);

}  // namespace host
