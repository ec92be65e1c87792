// Fixture with one plug-in instance created in the shared headless context.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PluginInstance.h"
#include "PluginTest.h"

namespace hosttest {

// Gives each test a live plug-in instance with a 96 by 64 viewport, created after the base
// fixture's setup and de-instantiated in teardown, where the status is checked.
constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;

class InstanceTest : public noxtest::PluginGLTest {
 protected:
  void SetUp() override {
    noxtest::PluginGLTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    instance_ =
        hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
    ASSERT_TRUE(instance_) << error;
  }
  void TearDown() override {
    if (instance_) {
      // A test may have ended the instance itself; then alive() is false and the call is not made
      // twice.
      const hostkit::Status status =
          instance_->alive() ? instance_->DeInstantiate() : hostkit::Status::Ok();
      EXPECT_TRUE(status.ok()) << status.message();
      instance_.reset();
    }
  }
  void* handle() const { return instance_->handle(); }

  std::unique_ptr<hostkit::PluginInstance> instance_;
};

}  // namespace hosttest
