// The GL entry-point loader is started once per process, at the first instantiation,
// and a failed start is remembered: later instantiations fail even once a context is
// current. Runs in a fresh process, since the state belongs to the process.
#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "FFGLTypes.h"
#include "HeadlessGL.h"
#include "PluginLibrary.h"
#include "TestContext.h"

namespace {

using hostkit::PluginLibrary;

void DeInstantiateIfCreated(const PluginLibrary& plugin, uint64_t answer) {
  if (answer != ffgl::kFail && answer != 0) {
    plugin.DeInstantiate(reinterpret_cast<void*>(static_cast<uintptr_t>(answer)));
  }
}

TEST(GLLoader, DISABLED_FailureIsRememberedInFreshProcess) {
  ASSERT_TRUE(noxtest::InFreshChild()) << "runs only in a child of FailedStartIsRemembered";
  ASSERT_EQ(hostkit::GLContext::CurrentNativeHandle(), nullptr);
  std::string error;
  std::shared_ptr<PluginLibrary> plugin = PluginLibrary::Load(noxtest::PluginPath(), &error);
  ASSERT_TRUE(plugin) << error;

  const ffgl::Viewport viewport{0, 0, 64, 64};
  const uint64_t withoutContext = plugin->Instantiate(viewport);
  EXPECT_EQ(withoutContext, ffgl::kFail) << "no GL context is current";
  DeInstantiateIfCreated(*plugin, withoutContext);

  std::unique_ptr<hostkit::GLContext> context = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  ASSERT_TRUE(context->MakeCurrent(&error)) << error;
  const uint64_t withContext = plugin->Instantiate(viewport);
  EXPECT_EQ(withContext, ffgl::kFail) << "the failed loader start is not retried";
  DeInstantiateIfCreated(*plugin, withContext);

  // Queries that need no GL keep working.
  EXPECT_EQ(plugin->ParameterCount(), 26u);
}

TEST(GLLoader, FailedStartIsRemembered) {
  const noxtest::ChildResult child =
      noxtest::RunTestInFreshProcess("GLLoader.DISABLED_FailureIsRememberedInFreshProcess");
  EXPECT_TRUE(child.Succeeded()) << child.Describe();
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.Describe();
}

// The control case: a process whose first instantiation has a context succeeds.
TEST(GLLoader, DISABLED_StartWithContextInFreshProcess) {
  ASSERT_TRUE(noxtest::InFreshChild());
  std::string error;
  std::shared_ptr<PluginLibrary> plugin = PluginLibrary::Load(noxtest::PluginPath(), &error);
  ASSERT_TRUE(plugin) << error;
  std::unique_ptr<hostkit::GLContext> context = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  ASSERT_TRUE(context->MakeCurrent(&error)) << error;
  const uint64_t first = plugin->Instantiate(ffgl::Viewport{0, 0, 64, 64});
  EXPECT_NE(first, ffgl::kFail);
  DeInstantiateIfCreated(*plugin, first);
  const uint64_t second = plugin->Instantiate(ffgl::Viewport{0, 0, 64, 64});
  EXPECT_NE(second, ffgl::kFail);
  DeInstantiateIfCreated(*plugin, second);
}

TEST(GLLoader, StartWithContextSucceeds) {
  const noxtest::ChildResult child =
      noxtest::RunTestInFreshProcess("GLLoader.DISABLED_StartWithContextInFreshProcess");
  EXPECT_TRUE(child.Succeeded()) << child.Describe();
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.Describe();
}

}  // namespace
