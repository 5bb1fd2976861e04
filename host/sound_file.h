// Frames written to a WAV or FLAC file through libsndfile without putting what is there at risk:
// the file is written under a temporary name beside its target and replaces it only when it is
// finished, so a failure or an unfinished file leaves the target as it was. A symlinked target
// stays a link: the file it points to is the one replaced. "-" streams a WAV to stdout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
};

class SoundFileWriter {
 public:
  // Whether the file's bytes depend on format.mostFrames: its length goes into a header written
  // before the frames when it streams to stdout, and decides between WAV and RF64. Elsewhere the
  // header is completed from what was written, and any bound above the real length will do.
  static bool LengthShapesFile(const std::string& path, const SoundFormat& format);

  SoundFileWriter() = default;
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;
  ~SoundFileWriter();  // an unfinished file is removed

  // False with a one-line error naming the path when the file cannot be started.
  bool Open(const std::string& path, const SoundFormat& format, std::string& error);
  // Interleaved 16-bit frames; an 8-bit file keeps their high bytes.
  bool Write(const int16_t* frames, size_t count, std::string& error);
  // Completes the file and puts it in the target's place.
  bool Finish(std::string& error);

 private:
  void Abandon();

  SNDFILE* file_ = nullptr;
  int channels_ = 2;
  std::string path_;       // as the user gave it, for messages
  std::string target_;     // the file to replace ("" for stdout)
  std::string temporary_;  // beside it
};

}  // namespace host
