// The fixture most expression tests share: a host with the fixture table open
// in the current area.
#pragma once

#include <gtest/gtest.h>

#include "expr_test_host.h"

namespace mxe::expr_test {

class ExprFixtureTest : public ::testing::Test {
 protected:
  ExprHost host;
  WORKAREA* area = nullptr;
  void SetUp() override {
    area = host.createFixture();
    ASSERT_NE(area, nullptr);
  }
};

}  // namespace mxe::expr_test
