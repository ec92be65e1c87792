// The mask field: which mask the parameters select, the luma-key band, the blurs and
// the temporal smoothing, read back from the GPU.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EmbeddedGlsl.h"
#include "PipelineSupport.h"
#include "pipeline/MaskField.h"

namespace pipetest {
namespace {

// A wide reported viewport keeps the field small (480 x 32) and the frames cheap.
constexpr ffgl::Viewport kWide{0, 0, 240, 16};
constexpr int kFieldW = 480;
constexpr int kFieldH = 32;
constexpr float kHalfTolerance = 2e-3f;

// ---- Mask source, through the framework's parameters.

struct MaskCase {
  const char* name;
  float scope;
  float source;
  float lumaKey;
  float grey;   // straight colour of every texel
  float alpha;  // coverage of every texel
  float mask;   // expected r (and g, b: blurs of a constant)
  float luma;   // expected a: premultiplied luma
};

class MaskModeTest : public PipelineGLTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskModeTest, FieldChannels) {
  const MaskCase& c = GetParam();
  DirectEffect effect(kWide);
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  effect.Set(kScope, c.scope);
  effect.Set(kMaskSource, c.source);
  effect.Set(kLumaKey, c.lumaKey);

  auto input = UploadFloat(Picture::Solid(64, 32, c.grey, c.grey, c.grey, c.alpha));
  std::string error;
  auto host = hostkit::OutputTarget::Create(32, 16, &error);
  ASSERT_TRUE(input && host) << error;
  ASSERT_EQ(effect.Frame(*input, *host, 1.0), FF_SUCCESS);

  const RenderTarget& field = effect.fx().Mask().Current();
  ASSERT_EQ(int(field.Width()), kFieldW);
  ASSERT_EQ(int(field.Height()), kFieldH);
  const std::vector<float> texels = ReadTarget(field);
  // Every texel, the borders included: the blurs clamp to the edge.
  for (int y = 0; y < kFieldH; ++y) {
    for (int x = 0; x < kFieldW; ++x) {
      const auto t = noxtest::PixelAt(texels, kFieldW, x, y);
      ASSERT_NEAR(t[0], c.mask, kHalfTolerance) << "mask at " << x << ", " << y;
      ASSERT_NEAR(t[1], c.mask, kHalfTolerance) << "small blur at " << x << ", " << y;
      ASSERT_NEAR(t[2], c.mask, kHalfTolerance) << "wide blur at " << x << ", " << y;
      ASSERT_NEAR(t[3], c.luma, kHalfTolerance) << "luma at " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaskModeTest,
    ::testing::Values(
        MaskCase{"AlphaIsTheMask", kScopePerson, kMaskAlpha, 0.12f, 0.5f, 0.4f, 0.4f, 0.2f},
        MaskCase{"AlphaOpaqueIsOne", kScopePerson, kMaskAlpha, 0.12f, 0.3f, 1.0f, 1.0f, 0.3f},
        MaskCase{"AlphaTransparentIsZero", kScopePerson, kMaskAlpha, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f},
        // Luma key 0.12: the band runs from 0.08 to 0.16. Where a key finds the subject the
        // luma channel is the subject's, covered by the key as alpha covers it.
        MaskCase{"LumaBelowBand", kScopePerson, kMaskLuma, 0.12f, 0.079f, 1.0f, 0.0f, 0.0f},
        MaskCase{"LumaAboveBand", kScopePerson, kMaskLuma, 0.12f, 0.161f, 1.0f, 1.0f, 0.161f},
        MaskCase{"LumaAtKey", kScopePerson, kMaskLuma, 0.12f, 0.12f, 1.0f, 0.5f, 0.06f},
        MaskCase{"LumaQuarterIntoBand", kScopePerson, kMaskLuma, 0.12f, 0.10f, 1.0f, 0.15625f,
                 0.015625f},
        // The key reads the straight colour: a half-covered bright texel is fully in.
        MaskCase{"LumaUsesStraightColour", kScopePerson, kMaskLuma, 0.12f, 0.5f, 0.3f, 1.0f, 0.15f},
        // Key 0 puts black in the middle of the band; without coverage it counts 0.
        MaskCase{"LumaOpaqueBlackAtKeyZero", kScopePerson, kMaskLuma, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f},
        MaskCase{"LumaNearlyTransparentIsZero", kScopePerson, kMaskLuma, 0.0f, 0.5f, 0.00005f, 0.0f,
                 0.0f},
        MaskCase{"FullFrameIsOne", kScopeFullFrame, kMaskAlpha, 0.12f, 0.0f, 0.0f, 1.0f, 0.0f},
        MaskCase{"FullFrameKeepsLuma", kScopeFullFrame, kMaskAlpha, 0.12f, 0.6f, 0.5f, 1.0f, 0.3f},
        MaskCase{"FullFrameOverridesLumaKey", kScopeFullFrame, kMaskLuma, 0.12f, 0.05f, 1.0f, 1.0f,
                 0.05f},
        // The dark key is the luma key turned over: subject below the band.
        MaskCase{"DarkBelowBand", kScopePerson, kMaskLumaDark, 0.12f, 0.079f, 1.0f, 1.0f, 0.079f},
        MaskCase{"DarkAboveBand", kScopePerson, kMaskLumaDark, 0.12f, 0.161f, 1.0f, 0.0f, 0.0f},
        MaskCase{"DarkQuarterIntoBand", kScopePerson, kMaskLumaDark, 0.12f, 0.10f, 1.0f, 0.84375f,
                 0.084375f},
        MaskCase{"DarkNearlyTransparentIsZero", kScopePerson, kMaskLumaDark, 0.12f, 0.0f, 0.00005f,
                 0.0f, 0.0f},
        MaskCase{"FullFrameOverridesDarkKey", kScopeFullFrame, kMaskLumaDark, 0.12f, 0.5f, 1.0f,
                 1.0f, 0.5f},
        // Grey leads in no channel: in front of either screen it is subject.
        MaskCase{"GreyBeforeGreenScreen", kScopePerson, kMaskGreen, 0.12f, 0.5f, 1.0f, 1.0f, 0.5f},
        MaskCase{"GreyBeforeBlueScreen", kScopePerson, kMaskBlue, 0.12f, 0.5f, 1.0f, 1.0f, 0.5f},
        // Option values the list does not have select the first option.
        MaskCase{"UnknownSourceIsAlpha", kScopePerson, 7.0f, 0.12f, 0.5f, 0.4f, 0.4f, 0.2f}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The screen keys on coloured pictures: the screen's channel leading the brighter
// of the other two by more than the level is backdrop.

struct ScreenCase {
  const char* name;
  float source;
  float softness;
  float r, g, b;  // straight colour, opaque
  float mask;
};

class ScreenKeyTest : public PipelineGLTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenKeyTest, LeadOfTheScreensChannelIsKeyed) {
  const ScreenCase& c = GetParam();
  DirectEffect effect(kWide);
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  effect.Set(kMaskSource, c.source);
  effect.Set(kLumaKey, 0.12f);
  effect.Set(kKeySoftness, c.softness);
  auto input = UploadFloat(Picture::Solid(64, 32, c.r, c.g, c.b, 1.0f));
  std::string error;
  auto host = hostkit::OutputTarget::Create(32, 16, &error);
  ASSERT_TRUE(input && host) << error;
  ASSERT_EQ(effect.Frame(*input, *host, 1.0), FF_SUCCESS);
  const std::vector<float> texels = ReadTarget(effect.fx().Mask().Current());
  // The luma channel is the subject's: the picture's luma as far as the key takes it in.
  const float luma = (0.299f * c.r + 0.587f * c.g + 0.114f * c.b) * c.mask;
  for (int x : {0, kFieldW / 2, kFieldW - 1}) {
    const auto t = noxtest::PixelAt(texels, kFieldW, x, kFieldH / 2);
    EXPECT_NEAR(t[0], c.mask, kHalfTolerance) << "mask at " << x;
    EXPECT_NEAR(t[3], luma, kHalfTolerance) << "subject luma at " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenKeyTest,
    ::testing::Values(
        ScreenCase{"GreenBackdrop", kMaskGreen, 0.2f, 0.1f, 0.6f, 0.2f, 0.0f},
        ScreenCase{"SkinBeforeGreen", kMaskGreen, 0.2f, 0.8f, 0.6f, 0.5f, 1.0f},
        // A lead of exactly the level sits in the middle of the edge.
        ScreenCase{"GreenLeadAtTheLevel", kMaskGreen, 0.2f, 0.25f, 0.37f, 0.25f, 0.5f},
        // Softness 1 widens the edge to -+0.2: a lead of 0.16 is 0.6 into it.
        ScreenCase{"SoftEdgeWidens", kMaskGreen, 1.0f, 0.25f, 0.41f, 0.25f, 0.352f},
        ScreenCase{"GreenIsSubjectBeforeBlue", kMaskBlue, 0.2f, 0.1f, 0.6f, 0.2f, 1.0f},
        ScreenCase{"BlueBackdrop", kMaskBlue, 0.2f, 0.1f, 0.2f, 0.7f, 0.0f},
        ScreenCase{"BlueIsSubjectBeforeGreen", kMaskGreen, 0.2f, 0.1f, 0.2f, 0.7f, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// The field covers only the used part of a larger allocation.
TEST_F(PipelineGLTest, MaskReadsOnlyThePictureOfALargerAllocation) {
  DirectEffect effect(kWide);
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  const Picture picture = Picture::Solid(48, 24, 1.0f, 1.0f, 1.0f, 1.0f);
  std::string error;
  // The padding of the 64 x 32 allocation is transparent.
  auto input = hostkit::InputTexture::FromFloat(48, 24, picture.rgba.data(),
                                                hostkit::TextureFormat::kRGBA32F, &error, 64, 32);
  auto host = hostkit::OutputTarget::Create(32, 16, &error);
  ASSERT_TRUE(input && host) << error;
  ASSERT_EQ(effect.Frame(*input, *host, 1.0), FF_SUCCESS);
  const std::vector<float> texels = ReadTarget(effect.fx().Mask().Current());
  // The field is ten times finer than the picture: its last columns and row reach
  // into the padding through the linear filter, as any read at the picture's edge
  // does; all others see only the picture.
  for (int y = 0; y < kFieldH - 1; ++y)
    for (int x = 0; x < kFieldW - 8; ++x)
      ASSERT_NEAR(noxtest::PixelAt(texels, kFieldW, x, y)[0], 1.0f, kHalfTolerance)
          << x << ", " << y;
}

// The small blur reaches four texels, the wide one about twenty.
TEST_F(PipelineGLTest, SmallAndWideBlurReach) {
  DirectEffect effect(kWide);
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  // Left half opaque, right half transparent: the edge lies at field column 240.
  Picture picture = Picture::Solid(96, 32, 0.0f, 0.0f, 0.0f, 0.0f);
  picture.Rect(0, 0, 48, 32, 1.0f, 1.0f, 1.0f, 1.0f);
  auto input = UploadFloat(picture);
  std::string error;
  auto host = hostkit::OutputTarget::Create(32, 16, &error);
  ASSERT_TRUE(input && host) << error;
  ASSERT_EQ(effect.Frame(*input, *host, 1.0), FF_SUCCESS);
  const std::vector<float> texels = ReadTarget(effect.fx().Mask().Current());
  const int y = kFieldH / 2;
  // Texels 229 and 250 lie 10.5 texels on either side of the edge.
  const auto inside = noxtest::PixelAt(texels, kFieldW, 240 - 11, y);
  const auto outside = noxtest::PixelAt(texels, kFieldW, 240 + 10, y);
  const auto far = noxtest::PixelAt(texels, kFieldW, 240 + 40, y);
  EXPECT_NEAR(inside[0], 1.0f, kHalfTolerance);
  EXPECT_NEAR(inside[1], 1.0f, kHalfTolerance);
  EXPECT_LT(inside[2], 0.95f);
  EXPECT_GT(inside[2], 0.65f);
  EXPECT_NEAR(outside[0], 0.0f, kHalfTolerance);
  EXPECT_NEAR(outside[1], 0.0f, kHalfTolerance);
  EXPECT_GT(outside[2], 0.05f);
  EXPECT_LT(outside[2], 0.35f);
  EXPECT_NEAR(far[2], 0.0f, kHalfTolerance);
  // Symmetric Gaussians: the two sides of the edge add up to one.
  EXPECT_NEAR(inside[2] + outside[2], 1.0f, 0.01f);
}

// ---- Temporal smoothing, one pass group on its own.

struct SmoothCase {
  const char* name;
  float edgeSmooth;
  float dt;
  int warmFrames;  // frames of the first picture before the change
  float from;
  float to;
  float expected;
};

class MaskSmoothingTest : public PipelineGLTest, public ::testing::WithParamInterface<SmoothCase> {
 protected:
  void SetUp() override {
    PipelineGLTest::SetUp();
    if (HasFatalFailure()) return;
    const char* vertex = glsl::pipeline_passthrough_vert;
    ASSERT_TRUE(field_.CompileMask(vertex));
    ASSERT_TRUE(field_.CompileBlur(vertex));
    ASSERT_TRUE(field_.CompileSmooth(vertex));
    ASSERT_TRUE(field_.CreateTargets(kFieldW, 16));
    ASSERT_TRUE(quad_.Initialise());
  }
  void TearDown() override {
    field_.Release();
    quad_.Release();
  }
  void Run(const hostkit::InputTexture& input, float amin) {
    field_.Run(quad_, {input.id(), {1.0f, 1.0f}, kFieldW, 16, SubjectKey{}, amin});
  }

  MaskField field_;
  ScreenQuad quad_;
};

TEST_P(MaskSmoothingTest, FollowsAtTheRate) {
  const SmoothCase& c = GetParam();
  auto first = UploadFloat(Picture::Solid(32, 16, 0.0f, 0.0f, 0.0f, c.from));
  auto second = UploadFloat(Picture::Solid(32, 16, 0.0f, 0.0f, 0.0f, c.to));
  ASSERT_TRUE(first && second);
  const float amin = FieldSmoothingRate(c.edgeSmooth, c.dt);
  for (int i = 0; i < c.warmFrames; ++i) Run(*first, amin);
  Run(*second, amin);
  const std::vector<float> texels = ReadTarget(field_.Current());
  for (size_t i = 0; i < texels.size(); i += 4) {
    ASSERT_NEAR(texels[i], c.expected, 1.5e-3f) << "texel " << i / 4;
    ASSERT_NEAR(texels[i + 1], c.expected, 1.5e-3f) << "texel " << i / 4;
    ASSERT_NEAR(texels[i + 2], c.expected, 1.5e-3f) << "texel " << i / 4;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaskSmoothingTest,
    ::testing::Values(
        SmoothCase{"OffFollowsAtOnce", 0.0f, 1.0f / 60.0f, 2, 0.5f, 0.53f, 0.53f},
        SmoothCase{"FullSmallChangeMovesTenPercent", 1.0f, 1.0f / 60.0f, 2, 0.5f, 0.53f, 0.503f},
        SmoothCase{"FullAt30FpsSameRatePerSecond", 1.0f, 1.0f / 30.0f, 2, 0.5f, 0.53f, 0.5057f},
        SmoothCase{"FullJumpOfHalfTakenAtOnce", 1.0f, 1.0f / 60.0f, 2, 0.2f, 0.7f, 0.7f},
        SmoothCase{"FullJumpOf035TakenAtOnce", 1.0f, 1.0f / 60.0f, 2, 0.2f, 0.55f, 0.55f},
        SmoothCase{"DefaultMidChange", 0.8f, 1.0f / 60.0f, 2, 0.3f, 0.5f, 0.45083f},
        // Until two frames were written the history is not trusted.
        SmoothCase{"SecondFrameNotSmoothed", 1.0f, 1.0f / 60.0f, 1, 0.5f, 0.53f, 0.53f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
