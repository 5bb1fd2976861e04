/*
 * Wraps dlopen and dlsym for the function table templates.
 */
#include "host/shared_library.h"

#include <dlfcn.h>

namespace host {

void* OpenSharedLibrary(const char* soname, std::string& error) {
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) error = ::dlerror();
  return library;
}

void* SharedSymbol(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace host
