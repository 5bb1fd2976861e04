// Loads a fixture IT module through the player's load driver on a freshly booted machine.
#pragma once

#include "it_fixture.h"

namespace zrv {

// PlayerError of the load.
int LoadItFixture(const itfix::Module& m);

}  // namespace zrv
