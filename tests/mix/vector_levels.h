// The mixer's vector levels as test parameters: every level is named, and one the processor lacks
// is skipped, so that each machine checks what it can run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "player/mix/vector_level.h"

namespace zrv::testing {

inline constexpr VectorLevel kEveryVectorLevel[] = {VectorLevel::kSse2, VectorLevel::kAvx2, VectorLevel::kAvx512};

inline std::string VectorLevelParamName(const ::testing::TestParamInfo<VectorLevel>& info) {
  return VectorLevelName(info.param);
}

// Renders at the parameter's level for the test, and at the library's own level after it.
class AtEveryVectorLevel : public ::testing::TestWithParam<VectorLevel> {
 protected:
  void SetUp() override {
    if (GetParam() > ProcessorVectorLevel()) GTEST_SKIP() << "the processor has no " << VectorLevelName(GetParam());
    CapVectorLevel(GetParam());
  }
  void TearDown() override { ResetVectorLevel(); }
};

}  // namespace zrv::testing
