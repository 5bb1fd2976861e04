// Frames written to a WAV or FLAC file through libsndfile without putting what is there at risk:
// the output is an OutputFile (a regular file replaced only once the new one is finished, a device
// or FIFO written into, a terminal refused). "-" streams a WAV to stdout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/output_path.h"
#include "host/replay_gain.h"

typedef struct sf_private_tag SNDFILE;

namespace host {

enum class SoundFileKind { None, Wav, Flac };
// By the extension (any case); "-" is a WAV on stdout.
SoundFileKind SoundFileKindOf(const std::string& path);

struct SoundFormat {
  uint32_t rate = 44100;
  int channels = 2;               // 1 or 2
  int bits = 16;                  // 8 or 16
  uint64_t mostFrames = 0;        // the longest the file can get: past 4 GiB a WAV is written as RF64
  bool floatSamples = false;      // a WAV of 32-bit floats (the 16-bit values / 32768)
  bool replayGain = false;        // a FLAC file tagged with its ReplayGain track gain and peak
};

// The most frames a plain WAV of this shape holds: the bound for a recording of unknown length.
uint64_t LongestPlainWavFrames(int channels, int bits);

class SoundFileWriter {
 public:
  // Whether the file's bytes depend on format.mostFrames: its length goes into a header written
  // before the frames when it streams (to stdout, a device or a FIFO), and decides between WAV and
  // RF64. Elsewhere the header is completed from what was written, and any bound above the real
  // length will do.
  static bool LengthShapesFile(const std::string& path, const SoundFormat& format);

  SoundFileWriter() = default;
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;
  ~SoundFileWriter();  // an unfinished file is removed

  // Claims the output (see OutputFile::Open) without writing a byte. False with a one-line error
  // naming the path.
  bool Prepare(const std::string& path, std::string& error);
  // Begins the file in this format; false with a one-line error naming the path.
  bool Start(const SoundFormat& format, std::string& error);
  bool Open(const std::string& path, const SoundFormat& format, std::string& error) {
    return Prepare(path, error) && Start(format, error);
  }
  // Interleaved 16-bit frames; an 8-bit file keeps their high bytes. A file with ReplayGain
  // needs a regular file: its tags go in once the loudness is known.
  bool Write(const int16_t* frames, size_t count, std::string& error);
  // Completes the file and puts it in the target's place.
  bool Finish(std::string& error);
  // Writes nothing more and leaves a file that was there as it was.
  void Abandon();
  // Whether the output named something before Prepare: a file, a device or a FIFO.
  bool TargetExisted() const { return output_.TargetExisted(); }

  // A stream that libsndfile writes through this writer's own calls, so that a failure keeps its cause.
  struct Stream {
    int fd = -1;
    int64_t base = 0;  // where the file starts on a seekable stream
    int error = 0;     // errno of the first failed write
  };

 private:
  std::string Failure() const;

  SNDFILE* file_ = nullptr;
  int channels_ = 2;
  bool floatSamples_ = false;
  std::vector<float> floats_;  // a write's frames as floats
  std::string path_;  // as the user gave it, for messages
  LoudnessMeter loudness_;
  OutputFile output_;
  Stream stream_;
};

}  // namespace host
