// GPU memory an instance holds, from the driver's own sizes of every texture,
// renderbuffer and buffer it made (the host's input and output left out), against the
// budget of a performer who stacks layers: at most 60 MB per instance at 1920 x 1080 and
// 200 MB at 3840 x 2160 on every route, everything on included. What an instance holds
// is a fixed part (the field targets, the debris state) and a part per output pixel, so
// it is measured at two small sizes of the same shape and extended to the large ones;
// the extension is checked against a real 1920 x 1080 instance, so 4K is never made.
// A second instance of the same size in the same context adds only what it keeps from
// frame to frame: the scratch targets are shared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GLCensus.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PluginInstance.h"
#include "ReliabilityHost.h"
#include "TestContext.h"

namespace reliability {
namespace {

constexpr double kMB = 1024.0 * 1024.0;
constexpr double kBudget1080 = 60.0 * kMB;
constexpr double kBudget2160 = 200.0 * kMB;

struct Setting {
  const char* parameter;
  float value;
};

struct RouteCase {
  const char* name;
  std::vector<Setting> settings;
};

// Material 9 is "Sparks"; Render_Scale 3 is 50 %.
const RouteCase kRoutes[] = {
    {"Direct", {}},
    {"Scaled50", {{"Render_Scale", 3.0f}}},
    {"MotionReveal", {{"Motion_Mode", 1.0f}}},
    {"DebrisSparks", {{"Material", 9.0f}, {"Debris", 1.0f}}},
    {"DebrisGasFire", {{"Material", 7.0f}, {"Debris", 1.0f}}},
    {"EverythingOn",
     {{"Material", 9.0f}, {"Debris", 1.0f}, {"Motion_Mode", 1.0f}, {"Studio_3D", 1.0f}}},
    // The person network's activations and tracker (the weights are the context's);
    // after EverythingOn, which the model test below takes by its place.
    {"MaskSourcePerson", {{"Mask_Source", 6.0f}}},
};

class MemoryBudgetTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
    plugin_ = noxtest::SharedPlugin(&error);
    ASSERT_TRUE(plugin_) << error;
    ASSERT_TRUE(table_.Read(*plugin_, &error)) << error;
  }

  // An instance at width x height with the case's settings, after three frames of a
  // moving figure.
  std::unique_ptr<hostkit::PluginInstance> Run(uint32_t width, uint32_t height,
                                               hostkit::OutputTarget& output,
                                               const hostkit::InputTexture& input) {
    std::string error;
    auto instance =
        hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, width, height}, &error);
    EXPECT_TRUE(instance) << error;
    if (!instance) return nullptr;
    for (const Setting& s : GetParam().settings) {
      const hostkit::Status set = instance->SetParameter(table_.Index(s.parameter), s.value);
      EXPECT_TRUE(set) << set.message();
    }
    for (int frame = 0; frame < 3; ++frame) {
      output.Bind();  // the output's frame buffer and viewport, as a host draws
      instance->SetTime(1.0 + frame / 60.0);
      const hostkit::Status drawn = instance->ProcessFrame(input.Desc(), output.fbo());
      EXPECT_TRUE(drawn) << drawn.message();
    }
    return instance;
  }

  // Bytes one instance holds at width x height, and (when asked) what a second one of
  // the same size adds.
  std::pair<uint64_t, uint64_t> Measure(uint32_t width, uint32_t height, bool second) {
    std::string error;
    auto output = hostkit::OutputTarget::Create(width, height, &error);
    EXPECT_TRUE(output) << error;
    const std::vector<uint8_t> picture = FigurePicture(int(width), int(height), 0);
    auto input = hostkit::InputTexture::FromRGBA8(width, height, picture.data(), &error);
    EXPECT_TRUE(input) << error;
    if (!output || !input) return {0, 0};
    const GLCensus before = GLCensus::Take();
    auto first = Run(width, height, *output, *input);
    const GLCensus withOne = GLCensus::Take();
    if (std::getenv("NOX_MEMORY_BREAKDOWN"))
      std::printf("%ux%u:\n%s", width, height, withOne.Since(before).TextureBreakdown().c_str());
    uint64_t added = 0;
    if (second) {
      auto other = Run(width, height, *output, *input);
      const GLCensus withTwo = GLCensus::Take();
      added = withTwo.Since(withOne).Bytes();
      if (std::getenv("NOX_MEMORY_BREAKDOWN"))
        std::printf("first:\n%ssecond:\n%s", withOne.Since(before).TextureBreakdown().c_str(),
                    withTwo.Since(withOne).TextureBreakdown().c_str());
    }
    return {withOne.Since(before).Bytes(), added};
  }

  std::shared_ptr<hostkit::PluginLibrary> plugin_;
  ParameterTable table_;
};

TEST_P(MemoryBudgetTest, StaysWithinTheBudgetAt1080pAnd4K) {
  // Two sizes of the 16:9 shape (the field targets depend on the shape only), both
  // whole numbers of the debris draw's 16-pixel tiles, as 3840 x 2160 is.
  const double smallPixels = 768.0 * 432.0;
  const double largePixels = 1536.0 * 864.0;
  const uint64_t small = Measure(768, 432, false).first;
  const uint64_t large = Measure(1536, 864, false).first;
  ASSERT_GT(large, small) << "nothing follows the output's size";
  const double perPixel = double(large - small) / (largePixels - smallPixels);
  const double fixed = double(small) - perPixel * smallPixels;
  const double at1080 = fixed + perPixel * 1920.0 * 1080.0;
  const double at2160 = fixed + perPixel * 3840.0 * 2160.0;
  RecordProperty("MB per instance at 1920x1080", std::to_string(at1080 / kMB));
  RecordProperty("MB per instance at 3840x2160", std::to_string(at2160 / kMB));
  EXPECT_LE(at1080, kBudget1080) << at1080 / kMB << " MB at 1920x1080 (" << fixed / kMB
                                 << " MB fixed, " << perPixel << " bytes a pixel)";
  EXPECT_LE(at2160, kBudget2160) << at2160 / kMB << " MB at 3840x2160 (" << fixed / kMB
                                 << " MB fixed, " << perPixel << " bytes a pixel)";
}

INSTANTIATE_TEST_SUITE_P(Routes, MemoryBudgetTest, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

class MemoryModelTest : public MemoryBudgetTest {};

// The extension from small sizes is exact: a real 1920 x 1080 instance with everything
// on holds what the two small ones predict, and a second one adds only its own temporal
// state (the stabilised pair, the reveal trail, the field targets and the debris state),
// not the scratch targets the first one already holds (the debris picture, the reveal's
// change target, the debris bins) nor a second copy of the programs.
TEST_P(MemoryModelTest, PredictsARealInstanceAndASecondOneSharesTheScratch) {
  const double smallPixels = 768.0 * 432.0;
  const double largePixels = 1536.0 * 864.0;
  const uint64_t small = Measure(768, 432, false).first;
  const uint64_t large = Measure(1536, 864, false).first;
  const double perPixel = double(large - small) / (largePixels - smallPixels);
  const double fixed = double(small) - perPixel * smallPixels;
  const auto [one, second] = Measure(1920, 1080, true);
  // 1080 rows are 67.5 tiles, so the bins hold half a row of tiles (1920 bytes) more
  // than a straight line through the two sizes.
  EXPECT_NEAR(double(one), fixed + perPixel * 1920.0 * 1080.0 + 1920.0, 64.0)
      << "the memory does not follow the output's size as measured";
  // Scratch at 1920 x 1080: the debris picture (RGBA8), the change target (one byte a
  // texel) and the bins (two 16-byte texels per 16 x 16 tile).
  const uint64_t scratch = 1920u * 1080u * 4u + 1920u * 1080u * 1u + 2u * 120u * 68u * 16u;
  RecordProperty("MB a second instance adds at 1920x1080", std::to_string(second / kMB));
  EXPECT_EQ(second, one - scratch)
      << "a second instance adds " << second / kMB << " MB of " << one / kMB << " MB";
}

INSTANTIATE_TEST_SUITE_P(Routes, MemoryModelTest, ::testing::Values(kRoutes[5]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
