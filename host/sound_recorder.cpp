// The file is opened at the first frames, when their rate is known; until then only the name is
// checked (by creating the file) so that a bad path is reported before anything plays.
#include "host/sound_recorder.h"

#include <sndfile.h>
#include <strings.h>

#include <cstdio>
#include <vector>

#include "platform/soundblaster.h"

namespace host {
namespace {

constexpr uint32_t kEmptyFileRate = 44100;
// It counts frames, while unwritten holds samples, two to a frame, so the limit is compared as 2 *
// 16384 = 32768 values.
constexpr size_t kWriteFrames = 16384;  // 64 KiB a write: the card hands frames over in small batches

struct RecorderState {
  std::string path;
  int format = 0;
  SNDFILE* file = nullptr;
  bool recording = false;
  bool failed = false;
  std::string failure;
  std::vector<int16_t> unwritten;  // left, right, ...
};
// Sink is a plain function with no context argument, so the one recording in progress lives here.
RecorderState recorder;

// The name must be longer than the extension: "a.WAV" matches ".wav" from offset 1, but a bare
// ".wav" is refused.
bool EndsWith(const std::string& path, const char* ext) {
  size_t n = std::char_traits<char>::length(ext);
  return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
}

// Sink has no caller to report to, so a failure is kept in recorder until SoundRecorderStop passes
// it on. With no handle yet, sf_strerror(nullptr) gives the reason the open failed.
bool OpenFile(uint32_t rate) {
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = 2;
  info.format = recorder.format;
  recorder.file = sf_open(recorder.path.c_str(), SFM_WRITE, &info);
  if (!recorder.file) {
    recorder.failed = true;
    recorder.failure = recorder.path + ": " + sf_strerror(nullptr);
    return false;
  }
  return true;
}

// A short count is a failure, after which nothing more is written.
void WriteUnwritten() {
  if (recorder.unwritten.empty() || !recorder.file || recorder.failed) return;
  sf_count_t count = sf_count_t(recorder.unwritten.size() / 2);
  if (sf_writef_short(recorder.file, recorder.unwritten.data(), count) != count) {
    recorder.failed = true;
    recorder.failure = recorder.path + ": " + sf_strerror(recorder.file);
  }
  recorder.unwritten.clear();
}

void Sink(const int16_t* frames, uint32_t count, uint32_t rate) {
  if (!recorder.recording || recorder.failed) return;
  if (!recorder.file && !OpenFile(rate)) return;
  recorder.unwritten.insert(recorder.unwritten.end(), frames, frames + 2 * count);
  // A batch is not split, so one write can exceed kWriteFrames; a remainder below the limit waits
  // for SoundRecorderStop.
  if (recorder.unwritten.size() >= 2 * kWriteFrames) WriteUnwritten();
}

}  // namespace

bool SoundRecorderStart(const std::string& path, std::string& error) {
  int format = EndsWith(path, ".wav")    ? SF_FORMAT_WAV | SF_FORMAT_PCM_16
               : EndsWith(path, ".flac") ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                         : 0;
  if (format == 0) {
    error = path + ": the sound file must end in .wav or .flac";
    return false;
  }
  std::FILE* probe = std::fopen(path.c_str(), "wb");
  if (!probe) {
    error = path + ": cannot create the file";
    return false;
  }
  std::fclose(probe);
  if (recorder.recording) SoundRecorderStop(error);
  // The reset must follow the stop above, which still needs the old file handle and buffer.
  recorder = RecorderState{};
  recorder.path = path;
  recorder.format = format;
  recorder.recording = true;
  platform::AddSoundSink(Sink);
  return true;
}

bool SoundRecorderStop(std::string& error) {
  if (!recorder.recording) return true;
  platform::RemoveSoundSink(Sink);  // hands over what the card still holds
  // Cleared only after the sink is removed, because Sink drops frames once this is false.
  recorder.recording = false;
  // Without a file or a failure no frame has arrived; a failed open is not tried again.
  if (!recorder.file && !recorder.failed) OpenFile(kEmptyFileRate);
  WriteUnwritten();
  // An open file is closed even after a failed write, but the earlier message is kept.
  if (recorder.file && sf_close(recorder.file) != 0 && !recorder.failed) {
    recorder.failed = true;
    recorder.failure = recorder.path + ": cannot finish the file";
  }
  recorder.file = nullptr;
  if (recorder.failed) error = recorder.failure;
  return !recorder.failed;
}

}  // namespace host
