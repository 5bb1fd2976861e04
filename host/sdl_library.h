// SDL2 is opened when a window or a sound device is first wanted, not when a program starts:
// loading it brings in some fifty libraries (display and sound servers and their helpers), which
// would cost every render to a file and every --help several milliseconds.
#pragma once

#include <SDL.h>

#include <string>

namespace host {

#define HOST_SDL_FUNCTIONS(X)                                                                               \
  X(ClearQueuedAudio) X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateWindow)                \
  X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) X(GetCurrentVideoDriver) X(GetError) X(GetHint)     \
  X(GetQueuedAudioSize) X(GetRendererOutputSize) X(GetWindowFlags) X(HideWindow) X(InitSubSystem)           \
  X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(QueueAudio) X(QuitSubSystem) X(RenderClear)         \
  X(RenderCopy) X(RenderPresent) X(SetHint) X(SetRenderDrawColor) X(SetTextureScaleMode) X(SetWindowFullscreen) \
  X(SetWindowMinimumSize) X(ShowWindow) X(UpdateTexture)

// The SDL2 functions the hosts call, each with SDL's own type, without its SDL_ prefix.
struct SdlFunctions {
#define HOST_SDL_FUNCTION_POINTER(name) decltype(&SDL_##name) name = nullptr;
  HOST_SDL_FUNCTIONS(HOST_SDL_FUNCTION_POINTER)
#undef HOST_SDL_FUNCTION_POINTER
};

// Opens SDL2 the first time it is asked for; false, with the reason in error, where it cannot be.
bool SdlOpen(std::string& error);
// The functions; only after SdlOpen has succeeded.
const SdlFunctions& Sdl();

}  // namespace host
