// Playing the loaded file's instruments from MIDI input: live from an ALSA port, or from a file of
// timed bytes, live or rendered in virtual time. A sample file given without a MIDI source plays
// once, as middle C held for the length of its sample.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "host/midi_file.h"
#include "host/midi_input.h"
#include "host/sound_device.h"
#include "host/sound_recorder.h"
#include "platform/clock.h"
#include "platform/mpu401.h"
#include "player/card/card.h"
#include "player/control/player.h"
#include "player/control/sound_interrupt.h"
#include "player/load/detect.h"
#include "player/load/song.h"
#include "player/mix/mixer.h"
#include "player/replay/midi.h"
#include "player/replay/replay.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

using platform::Nanos;

// Time between two looks at the input and the voices: short while a keyboard waits for its notes.
constexpr Nanos kLiveStep = 5'000'000;
constexpr Nanos kRenderStep = 50'000'000;
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80;
constexpr uint8_t kMiddleC = 60;  // plays note 48: the sample at its own rate
constexpr uint8_t kFullVelocity = 127;
constexpr uint32_t kShortestHoldMs = 100, kLongestHoldMs = 10'000;

// The preview holds middle C as long as the longest sample lasts at its C4 speed.
std::vector<host::MidiEvent> PreviewEvents() {
  // The hold starts at the shortest length and only grows, up to 10 seconds. A 16-bit sample of
  // 44100 bytes is 22050 frames; at a C4 speed of 8363 that is 22050 * 1000 / 8363 = 2636 ms.
  uint32_t hold = kShortestHoldMs;
  for (int s = 0; s < zrv::song->sampleCount; ++s) {
    const zrv::SampleHeader& h = zrv::song->samples[s];
    // Such a sample has no playing speed, and the division below would be by zero.
    if (h.c4Speed == 0) continue;
    // A negative length counts as empty. The 64-bit type keeps frames * 1000 from overflowing.
    uint64_t frames = uint32_t(std::max(h.storedLength, 0)) / (h.bits == 16 ? 2u : 1u);
    hold = std::max(hold, uint32_t(std::min<uint64_t>(frames * 1000 / h.c4Speed, kLongestHoldMs)));
  }
  return {{0, {kNoteOn, kMiddleC, kFullVelocity}}, {hold, {kNoteOff, kMiddleC, 0}}};
}

int VoicesSounding() {
  int n = 0;
  // lastChannel is an index, so the loop includes it; kMaxVoices bounds the array.
  for (int c = 0; c <= zrv::song->lastChannel && c < zrv::kMaxVoices; ++c) n += zrv::mix->voice[c].active != 0;
  return n;
}

// Every byte that has arrived has been parsed, and nothing sounds any more.
bool AllPlayed() {
  // The read position stands on the last byte taken, so the ring is empty when the write position
  // is exactly one step ahead. That step goes from kMidiRingBytes - 1 back to 1, not to 0.
  uint16_t next = zrv::midi->midiReadPosition >= zrv::kMidiRingBytes - 1 ? 1 : uint16_t(zrv::midi->midiReadPosition + 1);
  return !platform::MpuInputPending() && next == zrv::midi->midiWritePosition && VoicesSounding() == 0;
}

// Key 60 gives note 48, shown as "C-4"; keys below 12 are all shown as "C-0".
std::string KeyName(uint8_t key) {
  static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  int note = std::max(key - 12, 0);
  return kNames[note % 12] + std::to_string(note / 12);
}

std::string MidiStatusLine(const std::string& source, double seconds) {
  const zrv::MidiInputState& m = *zrv::midiInput;
  // Until a first status byte has been seen the key is shown as "---" and the velocity as 0.
  const bool heard = m.midiStatus != 0;
  int whole = int(seconds);
  char text[160];
  std::snprintf(text, sizeof text,
                "MIDI %s  voices %2d/%-2u  volume %2u  channel %2u  instrument %3u  key %s %3u  %02d:%02d ",
                source.c_str(), VoicesSounding(), zrv::song->lastChannel + 1u, zrv::replay->masterVolume,
                m.midiChannel + 1u, m.midiProgram[m.midiChannel] + 1u, heard ? KeyName(m.midiKey).c_str() : "---",
                heard ? unsigned(m.midiVelocity) : 0u, whole / 60, whole % 60);
  return text;
}

// Used when setup fails and an exit code is already chosen, so the recorder's own error is
// dropped. The recorder is stopped before its file is removed; in live play the last two arguments
// have no effect.
void CloseOutput(bool render, bool removeFile, const std::string& path) {
  std::string error;
  if (!render) return host::SoundDeviceClose();
  host::SoundRecorderStop(error);
  if (removeFile) std::remove(path.c_str());
}

}  // namespace

// Decides from the file's first bytes and its upper-cased path; a file that cannot be opened
// counts as no sample file.
bool IsSampleFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  zrv::HeaderProbe probe;
  file.read(reinterpret_cast<char*>(probe.bytes.data()), probe.bytes.size());
  // A file shorter than the probe sets the stream's fail state, but gcount still tells how many
  // bytes are valid.
  probe.count = uint16_t(file.gcount());
  std::string upper = path;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  zrv::ModuleKind kind = zrv::DetectModuleKind(probe, upper, zrv::kStepFirst).kind;
  return kind == zrv::ModuleKind::Wav || kind == zrv::ModuleKind::Xi;
}

int RunMidi(const Options& o) {
  // Checked before anything is opened, so this return has nothing to undo. Each later failure
  // closes what was opened before it.
  if (o.profile.card != platform::CardKind::Sb16) {
    std::cerr << "zrvplay: "
              << (o.midiPort || !o.midiFile.empty() ? "MIDI input"
                                                    : "a WAV or XI file sounds only through MIDI input, which")
              << " needs the MPU-401 of a Sound Blaster 16 (--machine card=sb16)\n";
    return kExitUsage;
  }
  std::string error;
  std::vector<host::MidiEvent> events;
  if (!o.midiFile.empty() && !host::MidiFileRead(o.midiFile, events, error)) {
    std::cerr << "zrvplay: " << error << "\n";
    return kExitUsage;
  }
  if (o.midiPort && !host::MidiInputOpen(*o.midiPort, error)) {
    std::cerr << "zrvplay: --midi: " << error << "\n";
    return kExitUnavailable;
  }
  const bool render = !o.output.empty();
  if (render ? !host::SoundRecorderStart(o.output, error) : !host::SoundDeviceOpen(error)) {
    std::cerr << "zrvplay: " << error << "\n";
    host::MidiInputClose();
    return kExitOutput;
  }
  if (int code = SetUpPlayer(o, true)) {
    CloseOutput(render, true, o.output);  // nothing was played
    host::MidiInputClose();
    return code;
  }
  const bool fromPort = o.midiPort.has_value();
  const std::string source = fromPort ? host::MidiInputName() : !o.midiFile.empty() ? o.midiFile : "middle C";
  // With neither a port nor a file the events come from the loaded song's samples, so they can be
  // built only after SetUpPlayer has succeeded.
  if (!fromPort && o.midiFile.empty()) events = PreviewEvents();

  zrv::PlayerSetMidiInput(1);
  zrv::PlayerStart();
  const Nanos start = platform::Now();
  // Event times count from `start`, taken just after the player starts; `last` is the time after
  // which no further event is due.
  const Nanos last = host::MidiFileSchedule(events, start);
  // Only a render obeys this limit; live play from a port goes on until the quit key.
  const Nanos limit = start + Nanos(o.maxSeconds * platform::kNanosPerSecond);
  const bool status = !render && isatty(STDERR_FILENO);
  if (!render) KeysStart();
  auto lastDraw = std::chrono::steady_clock::now();
  for (;;) {
    if (!render && ReadKey() == Key::Quit) break;
    // The time test is needed because AllPlayed is also true in a silent gap: with notes at 0 and
    // 5000 ms, the take would otherwise end before the second one.
    if (!fromPort && platform::Now() > last && AllPlayed()) break;
    if (render && platform::Now() >= limit) break;
    host::MidiInputPump();
    // A render's last step is cut to the limit: with --max-seconds 1.02 it takes twenty steps of
    // 50 ms and one of 20 ms. Live play uses 5 ms steps to keep the delay of a key short.
    platform::RunUntil(render ? std::min(limit, platform::Now() + kRenderStep) : platform::Now() + kLiveStep);
    // Redrawing is paced by the wall clock, not by the platform clock the playing runs on.
    if (status && std::chrono::steady_clock::now() - lastDraw >= kRedraw) {
      std::fprintf(stderr, "\r%s",
                   MidiStatusLine(source, double(platform::Now() - start) / platform::kNanosPerSecond).c_str());
      std::fflush(stderr);
      lastDraw = std::chrono::steady_clock::now();
    }
  }
  if (!render) KeysStop();
  if (status) std::fputc('\n', stderr);
  // The player is stopped and shut down while the output is still open; the recorder or the device
  // is closed after it.
  zrv::PlayerStop();
  zrv::PlayerShutdown();
  host::MidiInputClose();
  // Finishing the file can fail as well, and a render must then not report success.
  if (render && !host::SoundRecorderStop(error)) {
    std::cerr << "zrvplay: " << error << "\n";
    return kExitOutput;
  }
  if (!render) host::SoundDeviceClose();
  return 0;
}

}  // namespace zrvplay
