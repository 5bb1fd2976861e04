#include "platform/machine.h"
#include "player/load/load_state.h"

namespace zrv {

}  // namespace zrv
