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
constexpr int kChannels = 2, kBits = 16;

struct RecorderState {
  bool recording = false;
  bool started = false;  // the file has begun
  bool failed = false;
  std::string failure;
  std::vector<int16_t> unwritten;  // left, right, ...
};
RecorderState recorder;
SoundFileWriter writer;

bool Begin(uint32_t rate) {
  const SoundFormat format{rate, kChannels, kBits, LongestPlainWavFrames(kChannels, kBits)};
  recorder.started = writer.Start(format, recorder.failure);
  recorder.failed = !recorder.started;
  return recorder.started;
}

void WriteUnwritten() {
  if (recorder.unwritten.empty() || !recorder.started || recorder.failed) return;
  if (!writer.Write(recorder.unwritten.data(), recorder.unwritten.size() / kChannels, recorder.failure)) {
    recorder.failed = true;
  }
  recorder.unwritten.clear();
}

void Sink(void* /*one recorder*/, const int16_t* frames, uint32_t count, uint32_t rate) {
  if (!recorder.recording || recorder.failed) return;
  if (!recorder.started && !Begin(rate)) return;
  recorder.unwritten.insert(recorder.unwritten.end(), frames, frames + kChannels * count);
  if (recorder.unwritten.size() >= kChannels * kWriteFrames) WriteUnwritten();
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
    Begin(kEmptyFileRate);
  }
  WriteUnwritten();
  if (!recorder.failed && !writer.Finish(recorder.failure)) recorder.failed = true;
  writer.Abandon();
  if (recorder.failed) error = recorder.failure;
  return !recorder.failed;
}

}  // namespace host
