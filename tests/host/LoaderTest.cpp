// The GL entry-point loader is started once per process, at the first instantiation,
// and a failed start is remembered: later instantiations fail even once a context is
// current. Runs in a fresh process, since the state belongs to the process.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "FFGLTypes.h"
#include "HeadlessGL.h"
#include "PluginLibrary.h"
#include "TestContext.h"
#include "base/gl/GL.h"
#include "host/GLLoader.h"
#include "host/PlugMain.h"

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
  EXPECT_EQ(plugin->ParameterCount(), 27u);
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

using uchar = unsigned char;

// The C identifier that starts at `at` (empty when none does).
std::string IdentifierAt(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && (std::isalnum(uchar(text[end])) || text[end] == '_')) ++end;
  return text.substr(at, end - at);
}

// Every entry point the plug-in's sources call that GLEW loads at run time (the ones
// glew.h defines as pointers rather than declares) is on the loader's list, so a
// driver without it is refused at instantiation instead of crashing in a frame.
TEST(GLLoader, RequiresEveryLoadedEntryPointTheSourcesCall) {
  std::ifstream header("/usr/include/GL/glew.h");
  ASSERT_TRUE(header.good()) << "GLEW's header is where the loaded entry points are named";
  std::stringstream headerText;
  headerText << header.rdbuf();
  const std::string glew = headerText.str();
  std::set<std::string> loaded;
  const std::string define = "#define ";
  const std::string loadedMark = " GLEW_GET_FUN(";
  for (size_t at = glew.find(define); at != std::string::npos; at = glew.find(define, at + 1)) {
    const size_t name = at + define.size();
    const std::string word = IdentifierAt(glew, name);
    if (word.size() > 2 && word.compare(0, 2, "gl") == 0 && std::isupper(uchar(word[2])) &&
        glew.compare(name + word.size(), loadedMark.size(), loadedMark) == 0)
      loaded.insert(word);
  }
  ASSERT_GT(loaded.size(), 500u) << "glew.h's layout changed";

  std::set<std::string> called;
  for (const auto& file :
       std::filesystem::recursive_directory_iterator(std::string(NOX_SOURCE_DIR) + "/src")) {
    const std::string ext = file.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (size_t at = source.find("gl"); at != std::string::npos; at = source.find("gl", at + 1)) {
      if (at > 0 && (std::isalnum(uchar(source[at - 1])) || source[at - 1] == '_')) continue;
      const std::string word = IdentifierAt(source, at);
      size_t after = at + word.size();
      while (after < source.size() && std::isspace(uchar(source[after]))) ++after;
      if (after < source.size() && source[after] == '(' && loaded.count(word)) called.insert(word);
    }
  }
  ASSERT_GT(called.size(), 40u);
  const std::vector<std::string> names = RequiredEntryPointNames();
  const std::set<std::string> required(names.begin(), names.end());
  for (const std::string& name : called)
    EXPECT_TRUE(required.count(name)) << name << " is called but the loader does not require it";
  for (const std::string& name : required)
    EXPECT_TRUE(called.count(name)) << name << " is required but nothing calls it";
}

// A driver that lacks one entry point: instantiation answers FAIL, says which one
// once, and never reaches a call through the missing pointer.
TEST(GLLoader, DISABLED_MissingEntryPointInFreshProcess) {
  ASSERT_TRUE(noxtest::InFreshChild());
  std::string error;
  std::unique_ptr<hostkit::GLContext> context = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  ASSERT_TRUE(context->MakeCurrent(&error)) << error;
  ASSERT_TRUE(EnsureGLLoader());
  const ffgl::Viewport viewport{0, 0, 64, 64};
  const uint64_t whole =
      DispatchPlugMain(ffgl::kInstantiateGL, reinterpret_cast<uintptr_t>(&viewport), nullptr);
  ASSERT_NE(whole, ffgl::kFail);
  DispatchPlugMain(ffgl::kDeInstantiateGL, 0, reinterpret_cast<void*>(whole));

  // As if the driver had no conditional rendering.
  __glewBeginConditionalRender = nullptr;
  EXPECT_EQ(MissingEntryPoint(), "glBeginConditionalRender");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(
        DispatchPlugMain(ffgl::kInstantiateGL, reinterpret_cast<uintptr_t>(&viewport), nullptr),
        ffgl::kFail);
}

TEST(GLLoader, MissingEntryPointRefusesInstantiation) {
  const noxtest::ChildResult child =
      noxtest::RunTestInFreshProcess("GLLoader.DISABLED_MissingEntryPointInFreshProcess");
  EXPECT_TRUE(child.Succeeded()) << child.Describe();
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.Describe();
  const std::string line = "lacks glBeginConditionalRender";
  const size_t first = child.output.find(line);
  EXPECT_NE(first, std::string::npos) << "one line names what is missing\n" << child.Describe();
  EXPECT_EQ(child.output.find(line, first + 1), std::string::npos) << "said once";
}

}  // namespace
