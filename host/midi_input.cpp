/*
 * Keeps one RtMidi input open at a time in a module-wide object. MidiInputOpen loads the library,
 * creates a client, chooses a port by number, name or default, and stores the device once the port
 * is open. MidiInputTake then drains RtMidi's queue into one flat list of bytes. The RtMidi calls
 * go through the table from RtMidiC, so RtMidiOpen has to succeed before any of them.
 */
#include "host/midi_input.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "host/quiet_stderr.h"
#include "host/rtmidi_library.h"

namespace host {

namespace {

constexpr unsigned kQueueMessages = 1024;  // RtMidi's queue between its thread and the pump
// Bounds one MidiInputTake, so that a steady stream of messages cannot hold up the caller; the
// rest waits in the queue.
constexpr int kMessagesPerPump = 4096;
constexpr size_t kLongestMessage = 65536;  // a longer system exclusive message is dropped
constexpr const char* kClientName = "zrvplay";
constexpr const char* kThroughPort = "Midi Through";
constexpr const char* kSequencer = "/dev/snd/seq";

// unique_ptr skips its deleter for a null pointer, so an input that was never opened does not
// touch the function table.
struct FreeDevice {
  void operator()(RtMidiWrapper* device) const { RtMidiC().in_free(device); }
};
using Device = std::unique_ptr<RtMidiWrapper, FreeDevice>;

struct MidiInput {
  Device in;
  std::string name;
};
MidiInput input;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

unsigned PortCount(RtMidiWrapper* in) { return RtMidiC().get_port_count(in); }

std::string PortName(RtMidiWrapper* in, unsigned port) {
  int length = 0;
  // With a null buffer RtMidi only reports the length needed; the second call fills the buffer.
  // That length can include the terminating NUL, so the name is cut at the first one.
  RtMidiC().get_port_name(in, port, nullptr, &length);
  std::string name(size_t(std::max(length, 0)), '\0');
  if (length > 0) RtMidiC().get_port_name(in, port, name.data(), &length);
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  return name;
}

std::string PortList(RtMidiWrapper* in) {
  std::string list;
  for (unsigned i = 0; i < PortCount(in); ++i) {
    list += (list.empty() ? "" : ", ") + std::to_string(i) + " \"" + PortName(in, i) + "\"";
  }
  return list.empty() ? "none" : list;
}

// The port asked for, or -1; the first real port for an empty request, -2 when there is none.
int FindPort(RtMidiWrapper* in, const std::string& port) {
  const unsigned count = PortCount(in);
  // A request of digits alone is taken as a number, not as part of a name. The length limit comes
  // first because stoul throws on a number too large for it.
  if (AllDigits(port)) return port.size() < 6 && unsigned(std::stoul(port)) < count ? int(std::stoul(port)) : -1;
  for (unsigned i = 0; i < count; ++i) {
    const std::string name = PortName(in, i);
    // Matching ignores case and the lowest port number wins.
    if (port.empty() ? name.find(kThroughPort) == std::string::npos
                     : Lower(name).find(Lower(port)) != std::string::npos) {
      return int(i);
    }
  }
  return port.empty() ? -2 : -1;
}

// RtMidi's C interface keeps no lasting text of what failed (its message points into an exception
// already gone), so the reason is said here.
bool Failed(RtMidiWrapper* in, const char* reason, std::string& error) {
  if (in && in->ok) return false;
  error = std::string("MIDI input through ALSA cannot be opened: ") +
          (::access(kSequencer, F_OK) == 0 ? reason : "there is no ALSA sequencer (" + std::string(kSequencer) + ")");
  return true;
}

}  // namespace

bool MidiInputOpen(const std::string& port, std::string& error) {
  // The old port goes first, so after a failed open no port is open.
  MidiInputClose();
  if (!RtMidiOpen(error)) return false;
  QuietStderr quiet;
  Device in(RtMidiC().in_create(RTMIDI_API_LINUX_ALSA, kClientName, kQueueMessages));
  if (Failed(in.get(), "the sequencer takes no new client", error)) return false;
  const int found = FindPort(in.get(), port);
  if (found == -1) {
    error = "no MIDI input port \"" + port + "\" (ports: " + PortList(in.get()) + ")";
    return false;
  }
  if (found == -2) {
    RtMidiC().open_virtual_port(in.get(), kClientName);
    input.name = std::string(kClientName) + " (a virtual port: connect a keyboard to it)";
  } else {
    input.name = PortName(in.get(), unsigned(found));
    RtMidiC().open_port(in.get(), unsigned(found), kClientName);
  }
  if (Failed(in.get(), "the port cannot be opened", error)) {
    input.name.clear();
    return false;
  }
  input.in = std::move(in);
  return true;
}

std::string MidiInputName() { return input.name; }

std::vector<uint8_t> MidiInputTake() {
  std::vector<uint8_t> bytes;
  if (!input.in) return bytes;
  static std::vector<unsigned char> message(kLongestMessage);
  for (int i = 0; i < kMessagesPerPump; ++i) {
    // The size goes in as the buffer's capacity and comes back as the message's length, so it is
    // set anew each round; 0 means the queue is empty.
    size_t size = message.size();
    RtMidiC().in_get_message(input.in.get(), message.data(), &size);
    if (size == 0 || !input.in->ok) break;
    if (size <= message.size()) bytes.insert(bytes.end(), message.begin(), message.begin() + ptrdiff_t(size));
  }
  return bytes;
}

// Assigning an empty object frees the old device through FreeDevice and clears the name with it.
void MidiInputClose() { input = MidiInput{}; }

}  // namespace host
