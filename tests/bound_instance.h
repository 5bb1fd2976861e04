// Every test runs on a machine and a player of its own, fresh as a program starts them and bound
// to the test's thread from its start to its end: nothing one test leaves is seen by the next.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "player/control/context.h"

namespace quorvtest {

class BoundInstance : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { instance_ = std::make_unique<zrv::OwnInstance>(); }
  void OnTestEnd(const testing::TestInfo&) override { instance_.reset(); }

  std::unique_ptr<zrv::OwnInstance> instance_;
};

}  // namespace quorvtest
