// Renders through the public header, for the library's tests.
#pragma once

#include <zrv/zrv.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace apitest {

// The whole song, or its first `most` frames.
inline std::vector<int16_t> RenderAll(zrv::Player& p, size_t most = SIZE_MAX) {
  std::vector<int16_t> out;
  std::vector<int16_t> block(4096 * size_t(p.Channels()));
  for (size_t total = 0; total < most;) {
    size_t n = p.Render(block.data(), std::min<size_t>(4096, most - total));
    out.insert(out.end(), block.begin(), block.begin() + long(n) * p.Channels());
    total += n;
    if (n == 0) break;
  }
  return out;
}

}  // namespace apitest
