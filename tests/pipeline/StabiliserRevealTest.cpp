// The input stabiliser and the reveal trail: when they run, their target size, the
// colour held under vanishing alpha, the reveal threshold with its 3 x 3 rule, a trail
// that fades per second whatever the frame rate, and the memory the reveal holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "EmbeddedGlsl.h"
#include "GLCensus.h"
#include "PipelineSupport.h"
#include "pipeline/ChangeTargetPool.h"
#include "pipeline/InputStabiliser.h"

namespace pipetest {
namespace {

constexpr float kByte = 1.0f / 255.0f;

// The worst texel of the trail (r) against a wanted value.
float WorstOff(const std::vector<float>& texels, float wanted) {
  float worst = 0.0f;
  for (size_t i = 0; i < texels.size(); i += 4)
    worst = std::max(worst, std::fabs(texels[i] - wanted));
  return worst;
}

// ---- When the stabiliser and the reveal run, decided by the framework.

struct DecisionCase {
  const char* name;
  float scope;
  float edgeSmooth;
  float motionMode;
  float motion;
  bool stabiliser;
  bool reveal;
};

class StabiliserDecisionTest : public PipelineGLTest,
                               public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(StabiliserDecisionTest, RunsWhenAsked) {
  const DecisionCase& c = GetParam();
  DirectEffect effect(ffgl::Viewport{0, 0, 240, 16});
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  effect.Set(kScope, c.scope);
  effect.Set(kEdgeSmooth, c.edgeSmooth);
  effect.Set(kMotionMode, c.motionMode);
  effect.Set(kMotion, c.motion);
  auto input = UploadRGBA8(Picture::Solid(24, 16, 0.4f, 0.5f, 0.6f, 0.8f));
  std::string error;
  auto host = hostkit::OutputTarget::Create(24, 16, &error);
  ASSERT_TRUE(input && host) << error;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(effect.Frame(*input, *host, 1.0 + frame / 60.0), FF_SUCCESS);
    const InputStabiliser& stab = effect.fx().Stabiliser();
    EXPECT_EQ(stab.stabActive, c.stabiliser) << "frame " << frame;
    EXPECT_EQ(stab.revealActive, c.reveal) << "frame " << frame;
    if (c.stabiliser) {
      EXPECT_TRUE(stab.stabTex[stab.stabIndex].Created());
      EXPECT_EQ(stab.stabWidth, 24);
      EXPECT_EQ(stab.stabHeight, 16);
    }
    EXPECT_EQ(stab.CurrentReveal() != 0, c.reveal) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StabiliserDecisionTest,
    ::testing::Values(
        DecisionCase{"FullFrameNoMotionSkipsBoth", kScopeFullFrame, 0.8f, 0.0f, 1.0f, false, false},
        DecisionCase{"PersonWithoutSmoothing", kScopePerson, 0.0f, 0.0f, 1.0f, false, false},
        DecisionCase{"PersonBarelySmoothing", kScopePerson, 0.001f, 0.0f, 1.0f, false, false},
        DecisionCase{"PersonSmoothing", kScopePerson, 0.8f, 0.0f, 1.0f, true, false},
        DecisionCase{"PersonRevealWithoutSmoothing", kScopePerson, 0.0f, 1.0f, 1.0f, true, true},
        DecisionCase{"PersonSmoothingAndReveal", kScopePerson, 0.8f, 1.0f, 1.0f, true, true},
        DecisionCase{"FullFrameReveal", kScopeFullFrame, 0.8f, 1.0f, 1.0f, true, true},
        DecisionCase{"RevealWithNoMotionAmount", kScopeFullFrame, 0.8f, 1.0f, 0.0f, false, false},
        DecisionCase{"RevealWithTinyMotionAmount", kScopePerson, 0.0f, 1.0f, 0.001f, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A host may send "Edge_Smooth" below its range. With the reveal on, the stabiliser
// still runs and must follow the input as with no smoothing at all, not freeze it.
TEST_F(PipelineGLTest, NegativeEdgeSmoothFollowsTheInput) {
  DirectEffect effect(ffgl::Viewport{0, 0, 240, 16});
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  effect.Set(kMotionMode, 1.0f);
  effect.Set(kEdgeSmooth, -0.5f);
  std::string error;
  auto host = hostkit::OutputTarget::Create(24, 16, &error);
  ASSERT_TRUE(host) << error;
  const float xs[] = {6.0f, 6.0f, 6.0f, 18.0f};
  double t = 1.0;
  for (float x : xs) {
    Picture picture = Picture::Solid(24, 16, 0.0f, 0.0f, 0.0f, 0.0f);
    picture.Disc(x, 8.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    auto input = UploadRGBA8(picture);
    ASSERT_TRUE(input);
    ASSERT_EQ(effect.Frame(*input, *host, t += 1.0 / 60.0), FF_SUCCESS);
  }
  const InputStabiliser& stab = effect.fx().Stabiliser();
  ASSERT_TRUE(stab.stabActive);
  const std::vector<float> out = ReadTarget(stab.stabTex[stab.stabIndex]);
  EXPECT_EQ(noxtest::PixelAt(out, 24, 6, 8)[3], 0.0f) << "the old place is left";
  EXPECT_EQ(noxtest::PixelAt(out, 24, 18, 8)[3], 1.0f) << "the new place is covered";
}

// ---- The passes on their own.

class StabiliserPassTest : public PipelineGLTest {
 protected:
  void SetUp() override {
    PipelineGLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(stab_.CompileStabiliser(glsl::pipeline_passthrough_vert));
    ASSERT_TRUE(quad_.Initialise());
  }
  void TearDown() override {
    stab_.Release();
    quad_.Release();
  }
  static InputStabiliser::Inputs Defaults() {
    InputStabiliser::Inputs in{};
    in.scale = 1.0f;
    in.workWidth = 4096;
    in.workHeight = 4096;
    in.dt = 1.0f / 60.0f;
    in.scopePerson = true;
    in.edgeSmooth = 0.0f;
    in.revealRequested = false;
    in.motionSens = 0.6f;
    in.motionDecay = 0.92f;
    return in;
  }
  GLuint Run(const hostkit::InputTexture& input, InputStabiliser::Inputs in) {
    in.hostTexture = input.id();
    in.pictureWidth = input.width();
    in.pictureHeight = input.height();
    in.hardwareWidth = input.hardwareWidth();
    in.hardwareHeight = input.hardwareHeight();
    return stab_.Run(quad_, glsl::pipeline_passthrough_vert, in);
  }
  std::vector<float> Stabilised() { return ReadTarget(stab_.stabTex[stab_.stabIndex]); }
  std::vector<float> Reveal() { return ReadTarget(stab_.revealTex[stab_.revealIndex]); }

  InputStabiliser stab_;
  ScreenQuad quad_;
};

struct SizeCase {
  const char* name;
  int pictureW;
  int pictureH;
  int hardwareW;
  int hardwareH;
  float scale;
  int workW;
  int workH;
  int expectedW;
  int expectedH;
};

class StabiliserSizeTest : public StabiliserPassTest,
                           public ::testing::WithParamInterface<SizeCase> {};

// When the frame is scaled the picture (not its allocation) is fitted into the working
// size, by one factor for both axes, so a padded picture keeps its aspect.
TEST_P(StabiliserSizeTest, PictureFittedIntoTheWorkingSizeWhenScaled) {
  const SizeCase& c = GetParam();
  const Picture picture = Picture::Solid(c.pictureW, c.pictureH, 0.5f, 0.5f, 0.5f, 1.0f);
  std::string error;
  auto input = hostkit::InputTexture::FromFloat(
      uint32_t(c.pictureW), uint32_t(c.pictureH), picture.rgba.data(),
      hostkit::TextureFormat::kRGBA32F, &error, uint32_t(c.hardwareW), uint32_t(c.hardwareH));
  ASSERT_TRUE(input) << error;
  InputStabiliser::Inputs in = Defaults();
  in.edgeSmooth = 0.8f;
  in.scale = c.scale;
  in.workWidth = c.workW;
  in.workHeight = c.workH;
  const GLuint output = Run(*input, in);
  EXPECT_EQ(stab_.stabWidth, c.expectedW);
  EXPECT_EQ(stab_.stabHeight, c.expectedH);
  EXPECT_EQ(int(stab_.stabTex[stab_.stabIndex].Width()), c.expectedW);
  EXPECT_EQ(output, stab_.stabTex[stab_.stabIndex].TextureId());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StabiliserSizeTest,
    ::testing::Values(
        SizeCase{"FullScaleKeepsAllocation", 16, 8, 64, 32, 1.0f, 16, 16, 64, 32},
        SizeCase{"ScaledCapsAtWorkingSize", 64, 32, 64, 32, 0.5f, 40, 20, 40, 20},
        SizeCase{"ScaledPictureThatFitsKeepsAllocation", 16, 8, 64, 32, 0.5f, 40, 20, 64, 32},
        // 1920 x 1080 in 2048 x 2048 at half size, in small: the picture gets half its
        // size on both axes (not 960 x 540 texels of which it would fill 900 x 285).
        SizeCase{"PaddedPictureKeepsItsAspect", 60, 34, 64, 64, 0.5f, 30, 17, 32, 32},
        SizeCase{"ScaledSmallInputKeepsItsSize", 16, 8, 16, 8, 0.5f, 40, 20, 16, 8},
        SizeCase{"AlmostFullIsNotScaled", 64, 32, 64, 32, 0.9995f, 40, 20, 64, 32}),
    [](const auto& info) { return std::string(info.param.name); });

struct HoldCase {
  const char* name;
  float edgeSmooth;
  std::array<float, 4> before;  // straight rgb and alpha
  std::array<float, 4> after;
  std::array<float, 3> colour;  // expected straight colour (ignored when alpha is 0)
  float alpha;
};

class StabiliserHoldTest : public StabiliserPassTest,
                           public ::testing::WithParamInterface<HoldCase> {};

TEST_P(StabiliserHoldTest, AlphaAndColour) {
  const HoldCase& c = GetParam();
  auto before =
      UploadFloat(Picture::Solid(8, 8, c.before[0], c.before[1], c.before[2], c.before[3]));
  auto after = UploadFloat(Picture::Solid(8, 8, c.after[0], c.after[1], c.after[2], c.after[3]));
  ASSERT_TRUE(before && after);
  InputStabiliser::Inputs in = Defaults();
  in.edgeSmooth = c.edgeSmooth;
  // Without smoothing the stabiliser runs only for the reveal.
  in.revealRequested = c.edgeSmooth <= 0.001f;
  // Two frames of warm-up write the input straight through; the third is steadied.
  Run(*before, in);
  Run(*before, in);
  Run(*after, in);
  const std::vector<float> out = Stabilised();
  const auto t = noxtest::PixelAt(out, 8, 4, 4);
  EXPECT_NEAR(t[3], c.alpha, 1.5f * kByte);
  if (c.alpha > 0.0f) {
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(t[ch] / t[3], c.colour[ch], 0.06f) << "channel " << ch;
  } else {
    EXPECT_EQ(t[0] + t[1] + t[2], 0.0f);
  }
  for (size_t i = 0; i < out.size(); i += 4) ASSERT_EQ(out[i + 3], t[3]) << "texel " << i / 4;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StabiliserHoldTest,
    ::testing::Values(
        // Rate 0.1 per frame at 60 fps: a small drop 0.1 -> 0 keeps 0.09, in the old colour.
        HoldCase{
            "VanishingAlphaKeepsColour", 1.0f, {1, 0, 0, 0.1f}, {0, 0, 0, 0}, {1, 0, 0}, 0.09f},
        HoldCase{
            "SmallChangeFollowsSlowly", 1.0f, {0, 0, 1, 0.5f}, {0, 0, 1, 0.6f}, {0, 0, 1}, 0.51f},
        HoldCase{"LargeJumpTakenAtOnce", 1.0f, {0, 1, 0, 0.9f}, {0, 1, 0, 0.2f}, {0, 1, 0}, 0.2f},
        HoldCase{
            "VisibleNewColourReplacesOld", 1.0f, {1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 1, 0}, 0.5f},
        // No smoothing (rate 1): alpha follows the input, the colour under an alpha of
        // 0.02 or less is still the previous one.
        HoldCase{"NoSmoothingNearlyVanishedKeepsColour",
                 0.0f,
                 {1, 0, 0, 0.5f},
                 {0, 0, 1, 0.0157f},
                 {1, 0, 0},
                 0.0157f},
        HoldCase{"NoSmoothingTakesAlpha", 0.0f, {1, 0, 0, 0.1f}, {0, 0, 0, 0}, {0, 0, 0}, 0.0f},
        HoldCase{"NothingToHoldIsBlack", 1.0f, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0}, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reveal: threshold and the 3 x 3 rule.

struct RevealCase {
  const char* name;
  float sens;
  float change;  // added to the grey (or taken from alpha when byAlpha)
  bool byAlpha;
  int blockW;  // the changed block, centred on texel (8, 8)
  int blockH;
  // Expected raw movement at the block's centre, at (8 + dx, 8) just beyond its
  // right side, and at a corner texel of the block. It is read from the trail, which
  // is this frame's movement where the history is empty (the first counted frame).
  float centre;
  float side;
  float corner;
};

class RevealTest : public StabiliserPassTest, public ::testing::WithParamInterface<RevealCase> {};

TEST_P(RevealTest, RawMovement) {
  const RevealCase& c = GetParam();
  const Picture still = Picture::Solid(17, 17, 0.5f, 0.5f, 0.5f, 1.0f);
  Picture moved = still;
  const int x0 = 8 - c.blockW / 2;
  const int y0 = 8 - c.blockH / 2;
  if (c.byAlpha)
    moved.Rect(x0, y0, x0 + c.blockW, y0 + c.blockH, 0.5f, 0.5f, 0.5f, 1.0f - c.change);
  else
    moved.Rect(x0, y0, x0 + c.blockW, y0 + c.blockH, 0.5f + c.change, 0.5f + c.change,
               0.5f + c.change, 1.0f);
  auto a = UploadFloat(still);
  auto b = UploadFloat(moved);
  ASSERT_TRUE(a && b);
  InputStabiliser::Inputs in = Defaults();
  in.revealRequested = true;
  in.motionSens = c.sens;
  Run(*a, in);
  Run(*a, in);
  Run(*b, in);
  ASSERT_NE(stab_.CurrentReveal(), 0u);
  const std::vector<float> reveal = Reveal();
  const float centre = noxtest::PixelAt(reveal, 17, 8, 8)[0];
  const float side = noxtest::PixelAt(reveal, 17, x0 + c.blockW, 8)[0];
  const float corner = noxtest::PixelAt(reveal, 17, x0, y0)[0];
  EXPECT_NEAR(centre, c.centre, 1.5f * kByte);
  EXPECT_NEAR(side, c.side, 1.5f * kByte);
  EXPECT_NEAR(corner, c.corner, 1.5f * kByte);
  // Far away nothing moved.
  EXPECT_EQ(noxtest::PixelAt(reveal, 17, 0, 0)[0], 0.0f);
}

// Raw movement = smoothstep(2.5, 5, changed texels of nine): 3 -> 0.104, 4 -> 0.648,
// 6 and more -> 1, two or fewer -> 0.
INSTANTIATE_TEST_SUITE_P(
    Table, RevealTest,
    ::testing::Values(
        // Sensitivity 0.6: threshold 0.074.
        RevealCase{"BlockAboveThreshold", 0.6f, 0.1f, false, 3, 3, 1.0f, 0.104f, 0.648f},
        RevealCase{"BlockBelowThreshold", 0.6f, 0.06f, false, 3, 3, 0.0f, 0.0f, 0.0f},
        RevealCase{"AlphaChangeCountsFourFifths", 0.6f, 0.1f, true, 3, 3, 1.0f, 0.104f, 0.648f},
        RevealCase{"SmallAlphaChangeBelow", 0.6f, 0.08f, true, 3, 3, 0.0f, 0.0f, 0.0f},
        RevealCase{"SingleTexelIsNoise", 0.6f, 0.3f, false, 1, 1, 0.0f, 0.0f, 0.0f},
        RevealCase{"TwoTexelsAreNoise", 0.6f, 0.3f, false, 2, 1, 0.0f, 0.0f, 0.0f},
        RevealCase{"LineOfThree", 0.6f, 0.3f, false, 3, 1, 0.104f, 0.0f, 0.0f},
        RevealCase{"WideBlock", 0.6f, 0.3f, false, 5, 5, 1.0f, 0.104f, 0.648f},
        // Sensitivity 1: threshold 0.03; sensitivity 0: 0.14.
        RevealCase{"FullSensitivitySeesSmallChange", 1.0f, 0.04f, false, 3, 3, 1.0f, 0.104f,
                   0.648f},
        RevealCase{"NoSensitivityIgnoresMidChange", 0.0f, 0.12f, false, 3, 3, 0.0f, 0.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StabiliserPassTest, RevealIgnoresChangesDuringWarmUp) {
  auto a = UploadFloat(Picture::Solid(17, 17, 0.2f, 0.2f, 0.2f, 1.0f));
  auto b = UploadFloat(Picture::Solid(17, 17, 0.9f, 0.9f, 0.9f, 1.0f));
  InputStabiliser::Inputs in = Defaults();
  in.revealRequested = true;
  Run(*a, in);
  Run(*b, in);  // second frame: still warming up
  EXPECT_EQ(noxtest::PixelAt(Reveal(), 17, 8, 8)[0], 0.0f);
  Run(*a, in);  // third frame: counted
  EXPECT_NEAR(noxtest::PixelAt(Reveal(), 17, 8, 8)[0], 1.0f, kByte);
}

// The trail fades per second: 0.92 per frame at 60 frames per second is 0.8464 per
// frame at 30; after 0.2 s both keep 0.92^12 = 0.368.
TEST_F(StabiliserPassTest, RevealTrailFadesPerSecond) {
  auto a = UploadFloat(Picture::Solid(17, 17, 0.2f, 0.2f, 0.2f, 1.0f));
  auto b = UploadFloat(Picture::Solid(17, 17, 0.6f, 0.6f, 0.6f, 1.0f));
  float kept[2] = {0.0f, 0.0f};
  const int fps[2] = {60, 30};
  for (int k = 0; k < 2; ++k) {
    InputStabiliser fresh;
    ASSERT_TRUE(fresh.CompileStabiliser(glsl::pipeline_passthrough_vert));
    InputStabiliser::Inputs in = Defaults();
    in.revealRequested = true;
    in.dt = 1.0f / float(fps[k]);
    in.hostTexture = a->id();
    in.pictureWidth = in.pictureHeight = in.hardwareWidth = in.hardwareHeight = 17;
    for (int i = 0; i < 3; ++i) fresh.Run(quad_, glsl::pipeline_passthrough_vert, in);
    in.hostTexture = b->id();
    fresh.Run(quad_, glsl::pipeline_passthrough_vert, in);  // the whole picture moves
    EXPECT_NEAR(noxtest::PixelAt(ReadTarget(fresh.revealTex[fresh.revealIndex]), 17, 8, 8)[0], 1.0f,
                kByte);
    const int still = fps[k] / 5;
    for (int i = 0; i < still; ++i) fresh.Run(quad_, glsl::pipeline_passthrough_vert, in);
    kept[k] = noxtest::PixelAt(ReadTarget(fresh.revealTex[fresh.revealIndex]), 17, 8, 8)[0];
    fresh.Release();
  }
  // Each frame rounds the trail to a neighbouring half float at random; a few steps of
  // 1/2048 may pile up.
  EXPECT_NEAR(kept[0], 0.368f, 0.03f) << "60 fps";
  EXPECT_NEAR(kept[1], 0.368f, 0.03f) << "30 fps";
}

// ---- The change target: scratch shared by the reveals of one GL context and size.

class ChangeTargetShareTest : public StabiliserPassTest {
 protected:
  void TearDown() override {
    for (InputStabiliser& s : others_) s.Release();
    StabiliserPassTest::TearDown();
  }
  GLuint Run(InputStabiliser& stab, const hostkit::InputTexture& input) {
    InputStabiliser::Inputs in = Defaults();
    in.revealRequested = true;
    in.hostTexture = input.id();
    in.pictureWidth = input.width();
    in.pictureHeight = input.height();
    in.hardwareWidth = input.hardwareWidth();
    in.hardwareHeight = input.hardwareHeight();
    return stab.Run(quad_, glsl::pipeline_passthrough_vert, in);
  }
  InputStabiliser others_[2];
};

TEST_F(ChangeTargetShareTest, OneChangeTargetPerContextAndSize) {
  InputStabiliser& same = others_[0];
  InputStabiliser& larger = others_[1];
  ASSERT_TRUE(same.CompileStabiliser(glsl::pipeline_passthrough_vert));
  ASSERT_TRUE(larger.CompileStabiliser(glsl::pipeline_passthrough_vert));
  auto still = UploadFloat(Picture::Solid(17, 17, 0.2f, 0.2f, 0.2f, 1.0f));
  auto moved = UploadFloat(Picture::Solid(17, 17, 0.8f, 0.8f, 0.8f, 1.0f));
  auto wide = UploadFloat(Picture::Solid(24, 17, 0.2f, 0.2f, 0.2f, 1.0f));
  ASSERT_TRUE(still && moved && wide);
  const size_t before = SharedChangeTargetCount();
  // Frames of the three interleave, as instances of one host do; after warm-up the
  // first sees its whole picture move, the second nothing.
  for (int frame = 0; frame < 3; ++frame) {
    Run(stab_, *still);
    Run(same, *still);
    Run(larger, *wide);
  }
  Run(stab_, *moved);
  Run(same, *still);
  ASSERT_NE(stab_.changeTex, nullptr);
  EXPECT_EQ(same.changeTex, stab_.changeTex) << "same size: one change target";
  ASSERT_NE(larger.changeTex, nullptr);
  EXPECT_NE(larger.changeTex, stab_.changeTex) << "another size: its own";
  EXPECT_EQ(stab_.changeTex->useCount, 2);
  EXPECT_EQ(SharedChangeTargetCount(), before + 2);
  // Each reveal counted its own change, though the other wrote the target since.
  EXPECT_EQ(WorstOff(ReadTarget(stab_.revealTex[stab_.revealIndex]), 1.0f), 0.0f);
  EXPECT_EQ(WorstOff(ReadTarget(same.revealTex[same.revealIndex]), 0.0f), 0.0f);

  // The last user of a change target lets it go; the others keep theirs.
  same.Release();
  EXPECT_EQ(same.changeTex, nullptr);
  EXPECT_EQ(stab_.changeTex->useCount, 1);
  EXPECT_EQ(SharedChangeTargetCount(), before + 2);
  Run(stab_, *moved);  // no change since the last frame
  EXPECT_NEAR(WorstOff(ReadTarget(stab_.revealTex[stab_.revealIndex]), 0.92f), 0.0f, 1e-3f)
      << "the trail fades on with the change target alone";
  larger.Release();
  EXPECT_EQ(SharedChangeTargetCount(), before + 1);
  stab_.Release();
  EXPECT_EQ(stab_.changeTex, nullptr);
  EXPECT_EQ(SharedChangeTargetCount(), before);
}

// What the reveal holds, as the driver counts it: per instance the trail pair in half
// floats (2 + 2 bytes a texel), and one 8-bit change target per context and size
// (1 byte a texel), beside the stabiliser's own RGBA8 pair (4 + 4).
TEST_F(ChangeTargetShareTest, RevealMemory) {
  constexpr uint64_t kTexels = 62 * 30;
  auto input = UploadFloat(Picture::Solid(62, 30, 0.2f, 0.2f, 0.2f, 1.0f));
  ASSERT_TRUE(input);
  InputStabiliser::Inputs in = Defaults();
  in.edgeSmooth = 0.8f;
  in.hostTexture = input->id();
  in.pictureWidth = in.hardwareWidth = 62;
  in.pictureHeight = in.hardwareHeight = 30;
  const hostkit::GLCensus start = hostkit::GLCensus::Take();
  stab_.Run(quad_, glsl::pipeline_passthrough_vert, in);
  const hostkit::GLCensus stabilised = hostkit::GLCensus::Take();
  EXPECT_EQ(stabilised.Since(start).TextureBytes(), kTexels * 8) << "the stabiliser pair";
  Run(stab_, *input);
  const hostkit::GLCensus revealed = hostkit::GLCensus::Take();
  EXPECT_EQ(revealed.Since(stabilised).TextureBytes(), kTexels * (4 + 1))
      << "the trail pair and the change target";
  ASSERT_TRUE(others_[0].CompileStabiliser(glsl::pipeline_passthrough_vert));
  Run(others_[0], *input);
  EXPECT_EQ(hostkit::GLCensus::Take().Since(revealed).TextureBytes(), kTexels * (8 + 4))
      << "a second instance of the size: its own pairs, the change target shared";
}

}  // namespace
}  // namespace pipetest
