// The texts the base builds its program from: fragment header, parameter uniform
// declarations and vertex stage, character for character.
#include <gtest/gtest.h>

#include <string>

#include "BaseTestEffects.h"

namespace {

using basetest::KindsEffect;
using basetest::SmallEffect;

// Each line is a newline and two tabs before the text, each block closed by a newline
// and a tab; the effect's two lines form a block of their own after the plug-in's.
const std::string kExpectedHeader =
    "\n\t\t#version 410 core"
    "\n\t\tout vec4 fragColor;"
    "\n\t\tuniform vec2 resolution;"
    "\n\t\tuniform float time;"
    "\n\t\tuniform float deltaTime;"
    "\n\t\tuniform int frame;"
    "\n\t\tuniform float bpm;"
    "\n\t\tuniform float phase;"
    "\n\t"
    "\n\t\tin vec2 i_uv;"
    "\n\t\tuniform sampler2D inputTexture;"
    "\n\t";

const std::string kExpectedVertex =
    "\n\t\t#version 410 core"
    "\n\t\tuniform vec2 maxUV;"
    "\n"
    "\n\t\tlayout( location = 0 ) in vec4 vPosition;"
    "\n\t\tlayout( location = 1 ) in vec2 vUV;"
    "\n"
    "\n\t\tout vec2 i_uv;"
    "\n"
    "\n\t\tvoid main()"
    "\n\t\t{"
    "\n\t\t\tgl_Position = vPosition;"
    "\n\t\t\ti_uv = vUV * maxUV;"
    "\n\t\t}"
    "\n\t";

TEST(ShaderTextTest, FragmentHeaderOfAnEffect) {
  SmallEffect effect;
  EXPECT_EQ(effect.FragmentHeader(), kExpectedHeader);
}

TEST(ShaderTextTest, FragmentTextOfAnEffectWithARangeAndAnOption) {
  SmallEffect effect;
  const std::string expected =
      kExpectedHeader + "uniform float A;\nuniform float B;\n" + basetest::kSmallEffectCode;
  EXPECT_EQ(effect.BuildFragmentSource(effect.FragmentCode()), expected);
  EXPECT_EQ(effect.FragmentCode(), basetest::kSmallEffectCode);
}

TEST(ShaderTextTest, VertexTextOfAnEffect) {
  SmallEffect effect;
  EXPECT_EQ(effect.VertexCode(), kExpectedVertex);
}

TEST(ShaderTextTest, DeclarationsFollowTheParameterKinds) {
  KindsEffect effect;
  const std::string expected = kExpectedHeader +
                               "uniform bool Flag;\n"
                               "uniform bool Pulse;\n"
                               "uniform bool Fire;\n"
                               "uniform float Caption;\n"
                               "uniform float Image;\n"
                               "uniform float Level;\n"
                               "// code";
  EXPECT_EQ(effect.BuildFragmentSource("// code"), expected);
}

TEST(ShaderTextTest, EffectTakesExactlyOneInput) {
  SmallEffect effect;
  EXPECT_EQ(effect.MinInputs(), 1);
  EXPECT_EQ(effect.MaxInputs(), 1);
}

TEST(ShaderTextTest, ShaderLinesLayout) {
  EXPECT_EQ(ffglqs::ShaderLines({"a", "", "b"}), "\n\t\ta\n\n\t\tb\n\t");
  EXPECT_EQ(ffglqs::ShaderLines({}), "\n\t");
}

}  // namespace
