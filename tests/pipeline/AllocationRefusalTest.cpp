// When the driver refuses the targets a feature needs, the frame is drawn without that
// feature, one diagnostic line says so, and the targets are asked for again only after
// a resize or some seconds of show time, never at every frame.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OutputTarget.h"
#include "PipelineSupport.h"
#include "PixelChecks.h"
#include "base/gl/RenderTarget.h"

namespace pipetest {
namespace {

// Wide enough that every target at the output's size is refused; the 480-wide fields
// stay under the limit.
constexpr uint32_t kW = 720, kH = 96;
constexpr uint32_t kWidthLimit = 500;
constexpr double kFrameStep = 1.0 / 60.0;
constexpr int kFrames = 300;  // 5 s of show time: at most one more try

struct RefusalCase {
  const char* name;
  Settings feature;  // the feature whose targets are refused, on
  // The same frame with the feature off, or none where switching it off changes more
  // than the feature (the stabiliser's rate also smooths the fields).
  std::optional<Settings> without;
  const char* line;  // what the diagnostic line names
};

class AllocationRefusalTest : public PipelineGLTest,
                              public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void TearDown() override { SetAllocationWidthLimitForTests(0); }

  static Picture Scene() {
    Picture picture = Picture::Solid(int(kW), int(kH), 0.1f, 0.2f, 0.3f, 1.0f);
    picture.Disc(360.0f, 48.0f, 30.0f, 0.9f, 0.7f, 0.2f, 1.0f);
    return picture;
  }
};

TEST_P(AllocationRefusalTest, FrameGoesOnWithoutTheFeatureAndAsksRarely) {
  const RefusalCase& c = GetParam();
  auto input = UploadRGBA8(Scene());
  ASSERT_TRUE(input);
  std::string error;
  auto host = hostkit::OutputTarget::Create(kW, kH, &error);
  ASSERT_TRUE(host) << error;

  std::vector<uint8_t> expected;
  if (c.without) {
    DirectEffect plain(ffgl::Viewport{0, 0, kW, kH});
    ASSERT_TRUE(plain.ready());
    plain.Apply(*c.without);
    for (int f = 0; f < 3; ++f)
      ASSERT_EQ(plain.Frame(*input, *host, 1.0 + f * kFrameStep), FF_SUCCESS);
    expected = host->ReadRGBA8();
  }

  DirectEffect effect(ffgl::Viewport{0, 0, kW, kH});
  ASSERT_TRUE(effect.ready());
  effect.Apply(c.feature);
  SetAllocationWidthLimitForTests(kWidthLimit);
  testing::internal::CaptureStdout();
  const uint64_t before = AllocationAttempts();
  ASSERT_EQ(effect.Frame(*input, *host, 1.0, nullptr), FF_SUCCESS);
  const uint64_t firstTry = AllocationAttempts() - before;
  for (int f = 1; f < kFrames; ++f) {
    ASSERT_EQ(effect.Frame(*input, *host, 1.0 + f * kFrameStep), FF_SUCCESS) << "frame " << f;
    if (f == 2 && c.without) {
      EXPECT_LE(noxtest::MaxChannelDifference(host->ReadRGBA8(), expected), 1)
          << "the frame is the one drawn without the feature";
    }
  }
  const uint64_t later = AllocationAttempts() - before - firstTry;
  const std::string said = testing::internal::GetCapturedStdout();

  EXPECT_GT(firstTry, 0u) << "the feature never asked for its targets";
  EXPECT_LE(later, firstTry) << "asked again " << later << " times in " << kFrames << " frames";
  size_t lines = 0;
  for (size_t at = said.find("refused the memory"); at != std::string::npos;
       at = said.find("refused the memory", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << said;
  EXPECT_NE(said.find(c.line), std::string::npos) << said;
  EXPECT_GT(noxtest::MaxChannelDifference(host->ReadRGBA8(),
                                          std::vector<uint8_t>(size_t(kW) * kH * 4, 0)),
            16)
      << "no blank frame";
}

// Once the limit is gone, a resize asks again at once and the feature comes back.
TEST_F(AllocationRefusalTest, AResizeAsksAgainAtOnce) {
  auto input = UploadRGBA8(Scene());
  ASSERT_TRUE(input);
  std::string error;
  auto host = hostkit::OutputTarget::Create(kW, kH, &error);
  ASSERT_TRUE(host) << error;
  DirectEffect effect(ffgl::Viewport{0, 0, kW, kH});
  ASSERT_TRUE(effect.ready());
  effect.Apply(With(Stateless(), {{kMaterial, 9.0f}, {kDebris, 1.0f}}));
  SetAllocationWidthLimitForTests(kWidthLimit);
  testing::internal::CaptureStdout();
  ASSERT_EQ(effect.Frame(*input, *host, 1.0), FF_SUCCESS);
  EXPECT_EQ(effect.fx().Debris().SourceTarget(), nullptr);
  SetAllocationWidthLimitForTests(0);
  ASSERT_EQ(effect.Frame(*input, *host, 1.0 + kFrameStep), FF_SUCCESS);
  EXPECT_EQ(effect.fx().Debris().SourceTarget(), nullptr) << "the same size waits";
  const std::array<int, 4> smaller = {0, 0, int(kW) - 8, int(kH)};
  ASSERT_EQ(effect.Frame(*input, *host, 1.0 + 2 * kFrameStep, &smaller), FF_SUCCESS);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(effect.fx().Debris().SourceTarget(), nullptr) << "a new size asks again";
}

INSTANTIATE_TEST_SUITE_P(
    Features, AllocationRefusalTest,
    ::testing::Values(RefusalCase{"Debris", With(Stateless(), {{kMaterial, 9.0f}, {kDebris, 1.0f}}),
                                  With(Stateless(), {{kMaterial, 0.0f}}), "for debris at 720 x 96"},
                      RefusalCase{"ReducedRenderScale",
                                  With(Stateless(), {{kRenderScale, kScale75}}),
                                  With(Stateless(), {{kRenderScale, kScaleFull}}),
                                  "for the reduced Render Scale target at 540 x 72"},
                      // The network's activations are wider than the limit: the
                      // frame keys on alpha, as a frame with Alpha chosen does.
                      RefusalCase{"Person", With(Stateless(), {{kMaskSource, kMaskPerson}}),
                                  With(Stateless(), {{kMaskSource, kMaskAlpha}}),
                                  "for the Person mask source (the subject keys on alpha "
                                  "meanwhile) at 480 x 64"},
                      RefusalCase{"Stabiliser",
                                  With(Stateless(), {{kScope, kScopePerson}, {kEdgeSmooth, 0.8f}}),
                                  std::nullopt, "for the edge stabiliser at 720 x 96"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
