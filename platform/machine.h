// The whole virtual PC: Boot puts every piece in its power-on state for a profile, as a test or a
// program needs it before it starts.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/profile.h"

namespace platform {

void Boot(const Profile& profile, TimeMode mode);
const Profile& MachineProfile();

// The profile from --machine if given, else from QUORV_MACHINE, else the defaults; false with a
// one-line error when the text cannot be parsed.
bool ChooseProfile(const std::string& option, Profile& profile, std::string& error);

}  // namespace platform
