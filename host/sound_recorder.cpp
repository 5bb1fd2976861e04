// The output is claimed at the start, so that a bad path is reported before anything plays; the
// file begins at the first frames, when their rate is known.
#include "host/sound_recorder.h"

#include <vector>

#include "host/sound_file.h"
#include "platform/soundblaster.h"

namespace host {
namespace {

constexpr uint32_t kEmptyFileRate = 44100;
constexpr size_t kWriteFrames = 16384;  // 64 KiB a write: the card hands frames over in small batches
constexpr int kBits = 16;
constexpr int kStereo = 2;  // the card hands over every frame as left, right

struct RecorderState {
  bool recording = false;
  bool started = false;  // the file has begun
  bool failed = false;
  int channels = kStereo;  // the file's: 1 when the card plays mono
  std::string failure;
  std::vector<int16_t> unwritten;  // in the file's channels
};
RecorderState recorder;
SoundFileWriter writer;

bool Begin(uint32_t rate, int channels) {
  recorder.channels = channels;
  const SoundFormat format{rate, channels, kBits, LongestPlainWavFrames(channels, kBits)};
  recorder.started = writer.Start(format, recorder.failure);
  recorder.failed = !recorder.started;
  return recorder.started;
}

void WriteUnwritten() {
  if (recorder.unwritten.empty() || !recorder.started || recorder.failed) return;
  if (!writer.Write(recorder.unwritten.data(), recorder.unwritten.size() / size_t(recorder.channels), recorder.failure)) {
    recorder.failed = true;
  }
  recorder.unwritten.clear();
}

void Sink(void* /*one recorder*/, const int16_t* frames, uint32_t count, uint32_t rate) {
  if (!recorder.recording || recorder.failed) return;
  if (!recorder.started && !Begin(rate, platform::SoundBlasterState().stereo ? kStereo : 1)) return;
  if (recorder.channels == kStereo) {
    recorder.unwritten.insert(recorder.unwritten.end(), frames, frames + kStereo * count);
  } else {
    for (uint32_t i = 0; i < count; ++i) recorder.unwritten.push_back(frames[kStereo * i]);  // both sides alike
  }
  if (recorder.unwritten.size() >= size_t(recorder.channels) * kWriteFrames) WriteUnwritten();
}

}  // namespace

bool SoundRecorderStart(const std::string& path, std::string& error) {
  if (path == "-" || SoundFileKindOf(path) == SoundFileKind::None) {
    error = path + ": the sound file must end in .wav or .flac";
    return false;
  }
  if (recorder.recording) SoundRecorderStop(error);
  recorder = RecorderState{};
  if (!writer.Prepare(path, error)) return false;
  recorder.recording = true;
  platform::AddSoundSink(Sink, nullptr);
  return true;
}

bool SoundRecorderStop(std::string& error) {
  if (!recorder.recording) return true;
  platform::RemoveSoundSink(Sink, nullptr);  // hands over what the card still holds
  recorder.recording = false;
  if (!recorder.started && !recorder.failed) {
    if (writer.TargetExisted()) {
      writer.Abandon();  // nothing was played: what is there stays
      return true;
    }
    Begin(kEmptyFileRate, kStereo);
  }
  WriteUnwritten();
  if (!recorder.failed && !writer.Finish(recorder.failure)) recorder.failed = true;
  writer.Abandon();
  if (recorder.failed) error = recorder.failure;
  return !recorder.failed;
}

}  // namespace host
