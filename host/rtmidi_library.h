// RtMidi is opened when MIDI input is first wanted (see host/shared_library.h), through its C
// interface, whose functions can be looked up by name.
#pragma once

#include <rtmidi_c.h>

#include <string>

namespace host {

#define HOST_RTMIDI_FUNCTIONS(X) \
  X(get_port_count) X(get_port_name) X(in_create) X(in_free) X(in_get_message) X(open_port) X(open_virtual_port)

// The RtMidi functions MIDI input calls, each with RtMidi's own type, without its rtmidi_ prefix.
struct RtMidiFunctions {
#define HOST_RTMIDI_FUNCTION_POINTER(name) decltype(&rtmidi_##name) name = nullptr;
  HOST_RTMIDI_FUNCTIONS(HOST_RTMIDI_FUNCTION_POINTER)
#undef HOST_RTMIDI_FUNCTION_POINTER
};

// Opens RtMidi the first time it is asked for; false, with the reason in error, where it cannot be.
bool RtMidiOpen(std::string& error);
// The functions; only after RtMidiOpen has succeeded.
const RtMidiFunctions& RtMidiC();

}  // namespace host
