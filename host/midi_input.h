// Live MIDI input from an ALSA sequencer port through RtMidi. RtMidi's thread queues what arrives;
// the main program takes the bytes between its own steps and hands them on to the player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// port: a port number or a part of a port's name; empty: the first port that is not ALSA's "Midi
// Through", or else a virtual port named "zrvplay" that a keyboard can be connected to. False with a
// one-line error when no sequencer or no such port can be opened.
bool MidiInputOpen(const std::string& port, std::string& error);
// The name of the port that is open.
std::string MidiInputName();
// The bytes of every message received since the last call, in order.
std::vector<uint8_t> MidiInputTake();
void MidiInputClose();

}  // namespace host
