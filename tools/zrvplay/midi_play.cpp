// MIDI input to the player: a file's timed bytes, sent when the output reaches their time, or a
// port's bytes as they arrive; the file's instruments play them and its song stands still.
#include <iostream>
#include <limits>

#include "host/midi_input.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr uint64_t kMillisecondsPerSecond = 1000;
// What was sent is mixed ahead of what is heard, by up to the card's buffer: the voices of a take's
// last notes are looked at only this long after it.
constexpr double kLastNoteSeconds = 0.5;

uint64_t EventFrame(const host::MidiEvent& event, const zrv::Player& player) {
  return uint64_t(event.milliseconds) * player.Rate() / kMillisecondsPerSecond;
}

// Only a Sound Blaster 16 has the MPU-401, and only it plays 16-bit samples.
bool HasMpu401(const zrv::Player& player) { return player.Bits() == 16; }

}  // namespace

bool MidiFeedStart(MidiFeed& feed, zrv::Player& player, const Options& options, int& code) {
  feed = MidiFeed{};
  if (!options.midiPort && options.midiFile.empty()) return true;
  if (!HasMpu401(player)) {
    std::cerr << "zrvplay: MIDI input needs the MPU-401 of a Sound Blaster 16 (--machine card=sb16)\n";
    code = kExitUsage;
    return false;
  }
  std::string error;
  if (!options.midiFile.empty() && !host::MidiFileRead(options.midiFile, feed.events, error)) {
    std::cerr << "zrvplay: " << error << "\n";
    code = kExitUsage;
    return false;
  }
  if (options.midiPort && !host::MidiInputOpen(*options.midiPort, error)) {
    std::cerr << "zrvplay: --midi: " << error << "\n";
    code = kExitUnavailable;
    return false;
  }
  feed.active = true;
  feed.fromPort = options.midiPort.has_value();
  feed.source = feed.fromPort ? host::MidiInputName() : options.midiFile;
  if (!feed.events.empty()) feed.lastFrame = EventFrame(feed.events.back(), player);
  player.SetMidiInput(true);
  return true;
}

void MidiFeedStop(MidiFeed& feed) {
  if (feed.fromPort) host::MidiInputClose();
  feed = MidiFeed{};
}

uint64_t MidiFeedSend(MidiFeed& feed, zrv::Player& player, uint64_t frame) {
  if (!feed.active) return std::numeric_limits<uint64_t>::max();
  for (; feed.next < feed.events.size() && EventFrame(feed.events[feed.next], player) <= frame; ++feed.next) {
    const std::vector<uint8_t>& bytes = feed.events[feed.next].bytes;
    player.SendMidi(bytes.data(), bytes.size());
  }
  if (feed.fromPort) {
    std::vector<uint8_t> bytes = host::MidiInputTake();
    player.SendMidi(bytes.data(), bytes.size());
  }
  if (feed.next == feed.events.size()) return std::numeric_limits<uint64_t>::max();
  return EventFrame(feed.events[feed.next], player) - frame;
}

bool MidiFeedDone(const MidiFeed& feed, const zrv::Player& player, uint64_t frame) {
  if (!feed.active || feed.fromPort || feed.next < feed.events.size()) return false;
  const uint64_t settled = feed.lastFrame + uint64_t(kLastNoteSeconds * player.Rate());
  return frame >= settled && player.Voices() == 0;
}

}  // namespace zrvplay
