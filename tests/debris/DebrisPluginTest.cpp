// Debris end to end: the plug-in loaded the way a host loads it, a moving figure, the
// "Digital" material, and the host's GL state after every debris frame.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HostGLState.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "PluginInstance.h"
#include "PluginTest.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// A premultiplied figure: an opaque disc over transparent black, centred at (cx, 0.5).
std::unique_ptr<hostkit::InputTexture> Figure(float cx, std::string* error) {
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4, 0);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float u = (float(x) + 0.5f) / kWidth;
      const float v = (float(y) + 0.5f) / kHeight;
      if (std::hypot((u - cx) * kWidth / kHeight, v - 0.5f) > 0.3f) continue;
      uint8_t* t = &rgba[(size_t(y) * kWidth + x) * 4];
      t[0] = uint8_t(40 + 3 * x);
      t[1] = uint8_t(200 - 3 * y);
      t[2] = 90;
      t[3] = 255;
    }
  }
  return hostkit::InputTexture::FromRGBA8(kWidth, kHeight, rgba.data(), error);
}

uint32_t IndexOf(const std::vector<hostkit::ParameterRecord>& records, const std::string& name) {
  for (const hostkit::ParameterRecord& r : records)
    if (r.name == name) return r.index;
  ADD_FAILURE() << "no parameter named " << name;
  return 0xFFFFFFFFu;
}

using DebrisPluginTest = noxtest::PluginGLTest;

TEST_F(DebrisPluginTest, DebrisFramesLeaveTheHostsStateAsItWas) {
  std::string error;
  auto instance =
      hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
  ASSERT_TRUE(instance) << error;
  std::vector<hostkit::ParameterRecord> records;
  ASSERT_TRUE(instance->ReadParameters(&records, &error)) << error;
  const uint32_t material = IndexOf(records, "Material");
  const uint32_t amount = IndexOf(records, "Debris");
  ASSERT_EQ(records[material].elements.size(), 12u);
  EXPECT_EQ(records[material].elements[11].name, "Digital");
  ASSERT_TRUE(instance->SetParameter(material, 11.0f));
  ASSERT_TRUE(instance->SetParameter(amount, 1.0f));

  // The host's frame buffer is larger than the plug-in's viewport and the viewport is
  // not at the origin, so a forgotten restore shows.
  auto output = hostkit::OutputTarget::Create(kWidth + 8, kHeight + 8, &error);
  ASSERT_TRUE(output) << error;
  output->Clear(0.0f, 0.0f, 0.0f, 0.0f);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    auto input = Figure(0.3f + 0.1f * float(frame), &error);
    ASSERT_TRUE(input) << error;
    ASSERT_TRUE(instance->SetTime(frame / 30.0));
    output->Bind();
    glViewport(4, 4, kWidth, kHeight);
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const hostkit::Status status = instance->ProcessFrame(input->Desc(), output->fbo());
    const noxtest::HostGLState after = noxtest::HostGLState::Capture();
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(noxtest::HostStateRestored(before, after));
    noxtest::ExpectValidPremultiplied(output->ReadRGBA8(), int(kWidth + 8));
  }
  EXPECT_TRUE(instance->DeInstantiate().ok());
}

}  // namespace
