/*
 * Loads RtMidi once and keeps the result, either the function table or the reason it failed, for
 * later calls.
 */
#include "host/rtmidi_library.h"

#include "host/shared_library.h"

namespace host {
namespace {

const LoadedLibrary<RtMidiFunctions>& Library() {
  static const auto loaded = LoadSharedLibrary<RtMidiFunctions>(
      QUORV_RTMIDI_SONAME, "RtMidi", [](void* library, RtMidiFunctions& f, std::string& error) {
// The name in_free is looked up as rtmidi_in_free and stored in f.in_free.
#define HOST_RTMIDI_RESOLVE(name) ResolveFunction(library, f.name, "rtmidi_" #name, error);
        HOST_RTMIDI_FUNCTIONS(HOST_RTMIDI_RESOLVE)
#undef HOST_RTMIDI_RESOLVE
      });
  return loaded;
}

}  // namespace

bool RtMidiOpen(std::string& error) { return LibraryThere(Library(), error); }

const RtMidiFunctions& RtMidiC() { return Library().functions; }

}  // namespace host
