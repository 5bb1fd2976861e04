// The keywords of Player.from_file and from_memory: Settings' fields in snake case.
#pragma once

#include <pybind11/pybind11.h>

#include "zrv/zrv.h"

namespace zrv_python {

// Settings from the keywords; an unknown keyword is a TypeError, a value of the wrong kind a
// TypeError, a choice by a name that is none of the enum's a ValueError.
zrv::Settings SettingsFromKeywords(const pybind11::kwargs& keywords);

// The enums the keywords take (OutputMode, SongEnd, Rules), in the module.
void DefineSettingsEnums(pybind11::module_& module);

}  // namespace zrv_python
