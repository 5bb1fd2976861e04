#include "host/midi_input.h"

#include <RtMidi.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "host/quiet_stderr.h"

namespace host {

namespace {

constexpr unsigned kQueueMessages = 1024;  // RtMidi's queue between its thread and the pump
constexpr int kMessagesPerPump = 4096;
constexpr const char* kClientName = "zrvplay";
constexpr const char* kThroughPort = "Midi Through";

struct MidiInput {
  std::unique_ptr<RtMidiIn> in;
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

std::string PortList(RtMidiIn& in) {
  std::string list;
  for (unsigned i = 0; i < in.getPortCount(); ++i) {
    list += (list.empty() ? "" : ", ") + std::to_string(i) + " \"" + in.getPortName(i) + "\"";
  }
  return list.empty() ? "none" : list;
}

// The port asked for, or -1; the first real port for an empty request, -2 when there is none.
int FindPort(RtMidiIn& in, const std::string& port) {
  const unsigned count = in.getPortCount();
  if (AllDigits(port)) return port.size() < 6 && unsigned(std::stoul(port)) < count ? int(std::stoul(port)) : -1;
  for (unsigned i = 0; i < count; ++i) {
    const std::string name = in.getPortName(i);
    if (port.empty() ? name.find(kThroughPort) == std::string::npos
                     : Lower(name).find(Lower(port)) != std::string::npos) {
      return int(i);
    }
  }
  return port.empty() ? -2 : -1;
}

}  // namespace

bool MidiInputOpen(const std::string& port, std::string& error) {
  MidiInputClose();
  QuietStderr quiet;
  try {
    auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName, kQueueMessages);
    const int found = FindPort(*in, port);
    if (found == -1) {
      error = "no MIDI input port \"" + port + "\" (ports: " + PortList(*in) + ")";
      return false;
    }
    if (found == -2) {
      in->openVirtualPort(kClientName);
      input.name = std::string(kClientName) + " (a virtual port: connect a keyboard to it)";
    } else {
      input.name = in->getPortName(unsigned(found));
      in->openPort(unsigned(found), kClientName);
    }
    input.in = std::move(in);
    return true;
  } catch (const RtMidiError& e) {
    error = "MIDI input through ALSA cannot be opened: " + e.getMessage();
    return false;
  }
}

std::string MidiInputName() { return input.name; }

std::vector<uint8_t> MidiInputTake() {
  std::vector<uint8_t> bytes;
  if (!input.in) return bytes;
  std::vector<unsigned char> message;
  for (int i = 0; i < kMessagesPerPump; ++i) {
    input.in->getMessage(&message);
    if (message.empty()) break;
    bytes.insert(bytes.end(), message.begin(), message.end());
  }
  return bytes;
}

void MidiInputClose() { input = MidiInput{}; }

}  // namespace host
