// Fixture for tests that render: the shared headless context is current in each test.
#pragma once

#include <gtest/gtest.h>

#include "TestContext.h"

namespace noxtest {

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeSharedContextCurrent(&error)) << error;
  }
};

}  // namespace noxtest
