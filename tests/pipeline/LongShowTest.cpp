// Temporal state over a long show: after movement stops, every trail reaches exactly 0
// and every smoothed value arrives exactly at its input, at any frame rate. Stored
// values that are multiplied or mixed by a per-frame factor stall where one step is
// below the precision of the target (8-bit levels, half floats), so each case runs ten
// seconds of stillness at the slow settings (Motion_Decay 0.99, Edge_Smooth 1) where
// that bites hardest. Rounding must not change the fade's rate either: at the slowest
// decay (0.999) a step of the half-float reveal trail is below half a level from 144
// frames per second up, so the trail must still fade as the exact one does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EmbeddedGlsl.h"
#include "PipelineSupport.h"
#include "pipeline/InputStabiliser.h"
#include "pipeline/MaskField.h"
#include "pipeline/MotionField.h"

namespace pipetest {
namespace {

constexpr float kSlowDecay = 0.99f;
constexpr float kSlowestDecay = 0.999f;
constexpr float kSlowSmoothing = 1.0f;
constexpr int kFieldW = 480;
constexpr int kFieldH = 16;
constexpr int kSide = 17;

struct RateCase {
  const char* name;
  int fps;
};

class LongShowTest : public PipelineGLTest, public ::testing::WithParamInterface<RateCase> {
 protected:
  void SetUp() override {
    PipelineGLTest::SetUp();
    if (HasFatalFailure()) return;
    const char* vertex = glsl::pipeline_passthrough_vert;
    ASSERT_TRUE(stab_.CompileStabiliser(vertex));
    ASSERT_TRUE(mask_.CompileMask(vertex));
    ASSERT_TRUE(mask_.CompileBlur(vertex));
    ASSERT_TRUE(mask_.CompileSmooth(vertex));
    ASSERT_TRUE(mask_.CreateTargets(kFieldW, kFieldH));
    ASSERT_TRUE(motion_.Compile(vertex));
    ASSERT_TRUE(motion_.CreateTargets(kFieldW, kFieldH, mask_.maskWork[0].TextureId()));
    ASSERT_TRUE(quad_.Initialise());
  }
  void TearDown() override {
    stab_.Release();
    motion_.Release();
    mask_.Release();
    quad_.Release();
  }

  float Dt() const { return 1.0f / static_cast<float>(GetParam().fps); }
  int TenSeconds() const { return 10 * GetParam().fps; }

  void Stabilise(const hostkit::InputTexture& input, bool reveal, float decay = kSlowDecay) {
    InputStabiliser::Inputs in{};
    in.hostTexture = input.id();
    in.hardwareWidth = input.hardwareWidth();
    in.hardwareHeight = input.hardwareHeight();
    in.workWidth = 4096;
    in.workHeight = 4096;
    in.scale = 1.0f;
    in.dt = Dt();
    in.scopePerson = true;
    in.edgeSmooth = kSlowSmoothing;
    in.revealRequested = reveal;
    in.motionSens = 0.6f;
    in.motionDecay = decay;
    stab_.Run(quad_, glsl::pipeline_passthrough_vert, in);
  }
  void Motion(const hostkit::InputTexture& input) {
    motion_.Run(quad_,
                {input.id(), {1.0f, 1.0f}, kFieldW, kFieldH, 0.5f, kSlowDecay, Dt(), SubjectKey{}});
  }
  void Mask(const hostkit::InputTexture& input) { Mask(mask_, input); }
  void Mask(MaskField& field, const hostkit::InputTexture& input) {
    field.Run(quad_, {input.id(),
                      {1.0f, 1.0f},
                      kFieldW,
                      kFieldH,
                      SubjectKey{},
                      FieldSmoothingRate(kSlowSmoothing, Dt())});
  }

  InputStabiliser stab_;
  MotionField motion_;
  MaskField mask_;
  ScreenQuad quad_;
};

// The worst texel of one channel against a wanted value.
float WorstOff(const std::vector<float>& texels, int channel, float wanted) {
  float worst = 0.0f;
  for (size_t i = size_t(channel); i < texels.size(); i += 4)
    worst = std::max(worst, std::fabs(texels[i] - wanted));
  return worst;
}

TEST_P(LongShowTest, RevealTrailEndsAtZero) {
  auto dark = UploadFloat(Picture::Solid(kSide, kSide, 0.2f, 0.2f, 0.2f, 1.0f));
  auto bright = UploadFloat(Picture::Solid(kSide, kSide, 0.8f, 0.8f, 0.8f, 1.0f));
  ASSERT_TRUE(dark && bright);
  for (int i = 0; i < 3; ++i) Stabilise(*dark, true);
  Stabilise(*bright, true);  // the whole picture moves once
  ASSERT_NEAR(WorstOff(ReadTarget(stab_.revealTex[stab_.revealIndex]), 0, 1.0f), 0.0f, 1e-3f)
      << "the move is marked";
  for (int i = 0; i < TenSeconds(); ++i) Stabilise(*bright, true);
  EXPECT_EQ(WorstOff(ReadTarget(stab_.revealTex[stab_.revealIndex]), 0, 0.0f), 0.0f)
      << "trail left after 10 s of stillness";
}

// The exact trail keeps 0.999^600 = 0.5486 after 10 s at any frame rate. Rounded to
// nearest, the half-float trail stalls once a step is below half a level: near 0.59 at
// 144 frames per second, 0.98 at 240; always rounded down, it fades far too fast;
// rounded at random, each texel stays within a few thousandths.
TEST_P(LongShowTest, SlowestRevealTrailFadesAtItsRate) {
  auto dark = UploadFloat(Picture::Solid(kSide, kSide, 0.2f, 0.2f, 0.2f, 1.0f));
  auto bright = UploadFloat(Picture::Solid(kSide, kSide, 0.8f, 0.8f, 0.8f, 1.0f));
  ASSERT_TRUE(dark && bright);
  for (int i = 0; i < 3; ++i) Stabilise(*dark, true, kSlowestDecay);
  Stabilise(*bright, true, kSlowestDecay);  // the whole picture moves once
  ASSERT_EQ(WorstOff(ReadTarget(stab_.revealTex[stab_.revealIndex]), 0, 1.0f), 0.0f)
      << "the move is marked";
  for (int i = 0; i < TenSeconds(); ++i) Stabilise(*bright, true, kSlowestDecay);
  const float kept = static_cast<float>(std::pow(double(kSlowestDecay), 60.0 * 10.0));
  const float worst = WorstOff(ReadTarget(stab_.revealTex[stab_.revealIndex]), 0, kept);
  EXPECT_LE(worst, 0.01f) << "trail after 10 s of stillness, against " << kept;
  RecordProperty("worst_off", std::to_string(worst));
}

TEST_P(LongShowTest, FaintEdgeThatVanishesLeavesNoGhost) {
  auto faint = UploadFloat(Picture::Solid(kSide, kSide, 0.09f, 0.09f, 0.09f, 0.09f));
  auto gone = UploadFloat(Picture::Solid(kSide, kSide, 0.0f, 0.0f, 0.0f, 0.0f));
  ASSERT_TRUE(faint && gone);
  for (int i = 0; i < 30; ++i) Stabilise(*faint, false);
  for (int i = 0; i < TenSeconds(); ++i) Stabilise(*gone, false);
  const std::vector<float> out = ReadTarget(stab_.stabTex[stab_.stabIndex]);
  EXPECT_EQ(WorstOff(out, 3, 0.0f), 0.0f) << "ghost alpha after 10 s";
  EXPECT_EQ(WorstOff(out, 0, 0.0f), 0.0f) << "ghost colour after 10 s";
}

TEST_P(LongShowTest, SmoothedAlphaArrivesAtTheInput) {
  // 0.5 -> 0.4: below the jump that is taken at once, so only the slow follow acts.
  auto from = UploadFloat(Picture::Solid(kSide, kSide, 0.5f, 0.5f, 0.5f, 0.5f));
  auto to = UploadFloat(Picture::Solid(kSide, kSide, 0.4f, 0.4f, 0.4f, 0.4f));
  ASSERT_TRUE(from && to);
  for (int i = 0; i < 30; ++i) Stabilise(*from, false);
  for (int i = 0; i < TenSeconds(); ++i) Stabilise(*to, false);
  const float level = std::round(0.4f * 255.0f) / 255.0f;
  EXPECT_LT(WorstOff(ReadTarget(stab_.stabTex[stab_.stabIndex]), 3, level), 1e-6f)
      << "alpha short of the input after 10 s";
}

TEST_P(LongShowTest, MotionTrailEndsAtZero) {
  auto dark = UploadFloat(Picture::Solid(48, 16, 0.2f, 0.2f, 0.2f, 1.0f));
  auto bright = UploadFloat(Picture::Solid(48, 16, 0.8f, 0.8f, 0.8f, 1.0f));
  ASSERT_TRUE(dark && bright);
  for (int i = 0; i < 3; ++i) Motion(*dark);
  Motion(*bright);
  ASSERT_NEAR(WorstOff(ReadTarget(motion_.Current()), 0, 1.0f), 0.0f, 1e-3f) << "the move";
  for (int i = 0; i < TenSeconds(); ++i) Motion(*bright);
  EXPECT_EQ(WorstOff(ReadTarget(motion_.Current()), 0, 0.0f), 0.0f)
      << "trail left after 10 s of stillness";
}

TEST_P(LongShowTest, SmoothedMaskArrivesAtTheField) {
  // A small change of the mask (0.5 -> 0.47) is followed only at the slow rate.
  auto from = UploadFloat(Picture::Solid(48, 16, 0.5f, 0.5f, 0.5f, 0.5f));
  auto to = UploadFloat(Picture::Solid(48, 16, 0.47f, 0.47f, 0.47f, 0.47f));
  ASSERT_TRUE(from && to);
  for (int i = 0; i < 30; ++i) Mask(*from);
  for (int i = 0; i < TenSeconds(); ++i) Mask(*to);
  const std::vector<float> smoothed = ReadTarget(mask_.Current());
  // The field itself: what a fresh field, whose first frame is not smoothed, makes of
  // the same picture.
  MaskField fresh;
  const char* vertex = glsl::pipeline_passthrough_vert;
  ASSERT_TRUE(fresh.CompileMask(vertex) && fresh.CompileBlur(vertex) &&
              fresh.CompileSmooth(vertex) && fresh.CreateTargets(kFieldW, kFieldH));
  Mask(fresh, *to);
  const std::vector<float> unsmoothed = ReadTarget(fresh.Current());
  fresh.Release();
  ASSERT_EQ(smoothed.size(), unsmoothed.size());
  float worst = 0.0f;
  for (size_t i = 0; i < smoothed.size(); ++i)
    worst = std::max(worst, std::fabs(smoothed[i] - unsmoothed[i]));
  EXPECT_EQ(worst, 0.0f) << "smoothed field short of the field after 10 s";
}

INSTANTIATE_TEST_SUITE_P(Rates, LongShowTest,
                         ::testing::Values(RateCase{"At30", 30}, RateCase{"At60", 60},
                                           RateCase{"At144", 144}, RateCase{"At240", 240}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
