// Which key the frame's parameters choose, and where every framework default comes
// from: the parameter as registered, also for a parameter the effect does not have.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "FrameworkTestEffects.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "framework/FrameworkDefaults.h"
#include "pipeline/SubjectKey.h"

namespace {

struct ModeCase {
  const char* name;
  bool fullFrame;
  int source;
  MaskMode mode;
};

class MaskModeChoiceTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MaskModeChoiceTest, SourceAndScopeGiveTheMode) {
  const ModeCase& c = GetParam();
  EXPECT_EQ(MaskModeFor(c.fullFrame, c.source), c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MaskModeChoiceTest,
    ::testing::Values(
        // The two sources stored compositions know keep the shader's numbers 0 and 1.
        ModeCase{"Alpha", false, 0, MaskMode::kAlpha},
        ModeCase{"LumaKey", false, 1, MaskMode::kLumaKey},
        ModeCase{"LumaKeyDark", false, 2, MaskMode::kLumaKeyDark},
        ModeCase{"GreenScreen", false, 3, MaskMode::kGreenScreen},
        ModeCase{"BlueScreen", false, 4, MaskMode::kBlueScreen},
        ModeCase{"Background", false, 5, MaskMode::kBackground},
        ModeCase{"Person", false, 6, MaskMode::kPerson},
        // Full Frame wins over every source, the new ones included.
        ModeCase{"FullFrameOverAlpha", true, 0, MaskMode::kFullFrame},
        ModeCase{"FullFrameOverLumaKeyDark", true, 2, MaskMode::kFullFrame},
        ModeCase{"FullFrameOverBackground", true, 5, MaskMode::kFullFrame},
        ModeCase{"FullFrameOverPerson", true, 6, MaskMode::kFullFrame},
        // A number no option has keys on alpha, as the shader always did.
        ModeCase{"BeyondTheList", false, 7, MaskMode::kAlpha},
        ModeCase{"Negative", false, -1, MaskMode::kAlpha}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(KeyHalfWidthTest, DefaultSoftnessIsTheLumaKeysBandToTheLastBit) {
  // The luma key's edge was lumaKey -+ 0.04 written in GLSL: the default softness must
  // send exactly that float, or every luma-keyed picture would move by a rounding.
  EXPECT_EQ(KeyHalfWidth(framework_defaults::kKeySoftness), 0.04f);
  EXPECT_EQ(KeyHalfWidth(1.0f), 0.2f);
}

TEST(KeyHalfWidthTest, EdgeNeverClosesOrTurnsNaN) {
  // smoothstep with equal or reversed edges is undefined: a hard key keeps a sliver.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float softness : {0.0f, -1.0f}) EXPECT_EQ(KeyHalfWidth(softness), 1e-3f) << softness;
  // A value that is no number keys as the default does.
  for (float softness : {nan, inf, -inf}) EXPECT_EQ(KeyHalfWidth(softness), 0.04f) << softness;
}

// A fresh object's snapshot is its registered defaults, parameter by parameter.
TEST(FrameworkDefaultsTest, SnapshotOfAFreshObjectIsWhatIsRegistered) {
  ZURO_Tessel effect;
  const FrameParameters p = effect.FrameParameterSnapshot();
  auto registered = [&](const char* name) {
    const auto param = effect.GetParam(name);
    EXPECT_TRUE(param) << name;
    return param ? param->EffectiveValue() : std::nanf("");
  };
  EXPECT_EQ(p.motionSens, registered("Motion_Sens"));
  EXPECT_EQ(p.motionDecay, registered("Motion_Decay"));
  EXPECT_EQ(p.motion, registered("Motion"));
  EXPECT_EQ(float(p.motionMode), registered("Motion_Mode"));
  EXPECT_EQ(p.debris, registered("Debris"));
  EXPECT_EQ(p.collide, registered("Collide"));
  EXPECT_EQ(p.ground, registered("Ground"));
  EXPECT_EQ(float(p.material), registered("Material"));
  EXPECT_EQ(p.edgeSmooth, registered("Edge_Smooth"));
  EXPECT_EQ(p.inertia, registered("Inertia"));
  EXPECT_EQ(float(p.maskSource), registered("Mask_Source"));
  EXPECT_EQ(p.lumaKey, registered("Luma_Key"));
  EXPECT_EQ(float(p.renderScale), registered("Render_Scale"));
  EXPECT_EQ(p.keySoftness, registered("Key_Softness"));
  EXPECT_FALSE(p.learnBackground);
}

// An effect with its own "Motion_Sens" gets none of the framework's motion controls;
// the pipeline then reads the registered defaults, not values of its own.
TEST(FrameworkDefaultsTest, MissingParametersReadAsTheRegisteredDefaults) {
  fwtest::VariantEffect effect(fwtest::Variant{{"Amount", "Motion_Sens"}});
  ASSERT_EQ(effect.IndexOf("Motion_Decay"), -1);
  const FrameParameters p = effect.FrameParameterSnapshot();
  EXPECT_EQ(p.motionDecay, framework_defaults::kMotionDecay);
  EXPECT_EQ(p.motion, framework_defaults::kMotion);
  EXPECT_EQ(p.motionSens, 0.5f) << "the effect's own Motion_Sens is read";

  ZURO_Tessel tessel;
  EXPECT_EQ(tessel.GetParam("Motion_Decay")->GetValue(), framework_defaults::kMotionDecay);
}

}  // namespace
