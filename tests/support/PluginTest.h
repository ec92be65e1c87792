// Fixtures for tests that talk to the plug-in through plugMain: without GL
// (PluginTest) and with the shared context current (PluginGLTest).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GLTest.h"
#include "PluginLibrary.h"
#include "TestContext.h"

namespace noxtest {

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    plugin_ = SharedPlugin(&error);
    ASSERT_TRUE(plugin_) << error;
  }
  std::shared_ptr<hostkit::PluginLibrary> plugin_;
};

class PluginGLTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    plugin_ = SharedPlugin(&error);
    ASSERT_TRUE(plugin_) << error;
  }
  std::shared_ptr<hostkit::PluginLibrary> plugin_;
};

}  // namespace noxtest
