/*
 * Loads SDL2 at the first request and answers later ones from the stored result, so a failed load
 * is not retried.
 */
#include "host/sdl_library.h"

#include "host/shared_library.h"

namespace host {
namespace {

const LoadedLibrary<SdlFunctions>& Library() {
  static const auto loaded =
      LoadSharedLibrary<SdlFunctions>(QUORV_SDL2_SONAME, "SDL2", [](void* library, SdlFunctions& f, std::string& error) {
// PollEvent is looked up as SDL_PollEvent and stored in f.PollEvent.
#define HOST_SDL_RESOLVE(name) ResolveFunction(library, f.name, "SDL_" #name, error);
        HOST_SDL_FUNCTIONS(HOST_SDL_RESOLVE)
#undef HOST_SDL_RESOLVE
      });
  return loaded;
}

}  // namespace

bool SdlOpen(std::string& error) { return LibraryThere(Library(), error); }

const SdlFunctions& Sdl() { return Library().functions; }

}  // namespace host
