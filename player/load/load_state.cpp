#include "player/load/load_state.h"

namespace zrv {

namespace {
LoadState programLoadState;  // the program's own player; a library player binds its own
}  // namespace
constinit thread_local LoadState* loadState = &programLoadState;

}  // namespace zrv
