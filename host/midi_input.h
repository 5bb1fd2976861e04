// Live MIDI input from an ALSA sequencer port through RtMidi. RtMidi's thread queues what arrives;
// the main program hands the bytes on to the virtual MPU-401 with MidiInputPump, so the machine
// sees them only between its own steps.
#pragma once

#include <string>

namespace host {

// port: a port number or a part of a port's name; empty: the first port that is not ALSA's "Midi
// Through", or else a virtual port named "zrvplay" that a keyboard can be connected to. False with a
// one-line error when no sequencer or no such port can be opened.
bool MidiInputOpen(const std::string& port, std::string& error);
// The name of the port that is open.
std::string MidiInputName();
// Every message received since the last call goes to the MPU-401, byte by byte.
void MidiInputPump();
void MidiInputClose();

}  // namespace host
