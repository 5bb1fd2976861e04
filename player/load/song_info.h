// A text account of the loaded song: what a user asks for with --info and what tests compare.
#pragma once

#include <string>

namespace zrv {

// Format, name, channels, orders, patterns, instruments, every sample, the store and the flags.
std::string DescribeSong();

}  // namespace zrv
