// The performance log as the frame pipeline drives it: frames through the plug-in's
// own entry, in this process, so the log's clock and environment can be stood in for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GLTest.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PerfTestSupport.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "host/FFGLTypes.h"
#include "host/PlugMain.h"
#include "host/PluginInfo.h"

namespace diagtest {
namespace {

// Entry calls carry pointers as 64-bit integers; going through uintptr_t keeps the value intact on
// narrower platforms too.
uint64_t Bits(const void* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The parameter struct carries a float as its raw bits; memcpy reads them without breaking the
// aliasing rules.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Looks the name up in a throw-away effect, since the entry call takes a position in the parameter
// list, not a name. Answers -1 when no parameter has it.
int ParamIndex(const std::string& name) {
  ZURO_Tessel probe;
  const auto& params = probe.Params();
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i]->GetName() == name) return static_cast<int>(i);
  return -1;
}

TEST(PerfLogName, ComesFromThePluginDescription) {
  ASSERT_NE(RegisteredPluginInfo(), nullptr);
  EXPECT_EQ(PerfLogPluginName(), "Nox Tessel");
}

class PerfThroughPlugin : public noxtest::GLTest {
 protected:
  // Covers a test that stopped early on a failed assertion. It runs before the members are
  // destroyed, so the instance goes while the fake environment is still installed.
  void TearDown() override {
    if (instance_) DispatchPlugMain(ffgl::kDeInstantiateGL, 0, instance_);
  }
  // Declared before fake_, hence destroyed after it: the folder outlives the log state that may
  // refer to files in it.
  ScratchFolder scratch_;
  ScopedFakeEnvironment fake_;
  void* instance_ = nullptr;
};

// Sends two frames with the fake clock moved 5 s in between and expects the line only after the
// second.
TEST_F(PerfThroughPlugin, LineCarriesViewportRenderScaleAndName) {
  constexpr uint32_t kW = 64, kH = 48;
  fake_.env.variables["FX_PERF"] = "1";
  fake_.env.documents = scratch_.path() + "/Docs";
  scratch_.MakeFolder("Docs/NoxFX");

  const ffgl::Viewport viewport{0, 0, kW, kH};
  const uint64_t answer = DispatchPlugMain(ffgl::kInstantiateGL, Bits(&viewport), nullptr);
  // The answer is either the failure code or the instance pointer, so it is checked before the
  // cast.
  ASSERT_NE(answer, ffgl::kFail);
  instance_ = reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
  const int scaleIndex = ParamIndex("Render_Scale");
  ASSERT_GE(scaleIndex, 0);
  ffgl::SetParameterData setScale{};
  setScale.index = static_cast<uint32_t>(scaleIndex);
  setScale.value.floatBits = FloatBits(2.0f);  // "75%"
  ASSERT_EQ(DispatchPlugMain(ffgl::kSetParameter, Bits(&setScale), instance_), ffgl::kSuccess);

  std::string error;
  std::vector<uint8_t> pixels(kW * kH * 4, 180);
  auto input = hostkit::InputTexture::FromRGBA8(kW, kH, pixels.data(), &error);
  ASSERT_TRUE(input) << error;
  auto output = hostkit::OutputTarget::Create(kW, kH, &error);
  ASSERT_TRUE(output) << error;
  ffgl::TextureDesc desc = input->Desc();
  ffgl::TextureDesc* inputs[1] = {&desc};
  ffgl::ProcessOpenGLData data{1, inputs, output->fbo()};

  const std::string log = scratch_.path() + "/Docs/NoxFX/perf.log";
  output->Bind();
  ASSERT_EQ(DispatchPlugMain(ffgl::kProcessOpenGL, Bits(&data), instance_), ffgl::kSuccess);
  // The first frame is drawn at 1000.0 s on the fake clock and must not write yet; the second
  // comes at 1005.0 s.
  EXPECT_FALSE(Exists(log));
  fake_.env.now += 5.0;
  output->Bind();
  ASSERT_EQ(DispatchPlugMain(ffgl::kProcessOpenGL, Bits(&data), instance_), ffgl::kSuccess);

  const auto text = ReadFile(log);
  // The line is searched for in parts: what precedes the name and the measured gpu figure are left
  // open, while 2 frames / 5 s = 0.4 fps and the zero cpu time are exact.
  ASSERT_TRUE(text.has_value()) << "no line after two frames 5 s apart";
  // Two frames in 5 s; the stand-in clock does not move inside a frame.
  const std::string expectedTail = "  Nox Tessel           64x48    scale  75%    0.4 fps  gpu ";
  EXPECT_NE(text->find(expectedTail), std::string::npos) << *text;
  EXPECT_NE(text->find("  cpu  0.00 ms (max  0.00)\n"), std::string::npos) << *text;

  ASSERT_EQ(DispatchPlugMain(ffgl::kDeInstantiateGL, 0, instance_), ffgl::kSuccess);
  // Cleared so that TearDown does not de-instantiate the same object a second time.
  instance_ = nullptr;
}

}  // namespace
}  // namespace diagtest
