// Libraries that only some runs need are opened by name when first wanted instead of being linked:
// each brings in its own dependencies, and loading them would cost every run of a program.
#pragma once

#include <string>
#include <type_traits>

namespace host {

// Opens a library for the rest of the run (threads it starts may still be in it); null, with the
// reason in error, where it cannot be opened.
void* OpenSharedLibrary(const char* soname, std::string& error);
void* SharedSymbol(void* library, const char* name);

// Points function at the library's function of that name; where the library lacks it, says so in
// error (unless error already holds a reason).
template <typename Function>
void ResolveFunction(void* library, Function& function, const char* name, std::string& error) {
  static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>);
  function = reinterpret_cast<Function>(SharedSymbol(library, name));
  if (!function && error.empty()) error = std::string("it has no ") + name;
}

template <typename Functions>
struct LoadedLibrary {
  Functions functions;
  std::string error;  // empty once the library and every function are there
};

// Opens soname and has resolve(library, functions, error) look up its functions.
template <typename Functions, typename Resolve>
LoadedLibrary<Functions> LoadSharedLibrary(const char* soname, const char* what, Resolve resolve) {
  LoadedLibrary<Functions> loaded;
  if (void* library = OpenSharedLibrary(soname, loaded.error)) resolve(library, loaded.functions, loaded.error);
  if (!loaded.error.empty()) loaded.error = std::string("cannot load ") + what + ": " + loaded.error;
  return loaded;
}

// True where the library is there; else false, with the reason in error.
template <typename Functions>
bool LibraryThere(const LoadedLibrary<Functions>& loaded, std::string& error) {
  if (loaded.error.empty()) return true;
  error = loaded.error;
  return false;
}

}  // namespace host
