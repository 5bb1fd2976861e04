#include "host/sdl_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace host {
namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";  // SDL2's stable binary interface

struct Loaded {
  SdlFunctions functions;
  std::string error;  // empty once every function is there
};

Loaded Load() {
  Loaded loaded;
  void* library = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    loaded.error = std::string("cannot load SDL2: ") + ::dlerror();
    return loaded;
  }
  // The library stays open for the rest of the run: SDL's threads may still be in it.
  auto resolve = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
    if (!function && loaded.error.empty()) loaded.error = std::string("cannot load SDL2: it has no ") + name;
  };
#define HOST_SDL_RESOLVE(name) resolve(loaded.functions.name, "SDL_" #name);
  HOST_SDL_FUNCTIONS(HOST_SDL_RESOLVE)
#undef HOST_SDL_RESOLVE
  return loaded;
}

const Loaded& Library() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

bool SdlOpen(std::string& error) {
  if (Library().error.empty()) return true;
  error = Library().error;
  return false;
}

const SdlFunctions& Sdl() { return Library().functions; }

}  // namespace host
