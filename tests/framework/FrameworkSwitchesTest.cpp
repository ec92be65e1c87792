// The parameter half of SetupEffect for effects other than Tessel: which framework
// parameters appear, where, with which defaults, and the switches derived alongside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkTestEffects.h"
#include "framework/ShaderComposition.h"

namespace {

using fwtest::Variant;
using fwtest::VariantEffect;

// Added as a block or not at all. An own parameter called Motion_Sens suppresses all four, so that
// name cannot occur twice.
const std::vector<std::string> kMotionParams = {"Motion_Mode", "Motion", "Motion_Sens",
                                                "Motion_Decay"};
// These thirteen close the list for every variant. The comparison is element by element, so a new
// framework parameter must be entered here at its exact position.
const std::vector<std::string> kAlwaysParams = {
    "Debris",   "Collide",     "Ground",   "Material",     "Edge_Smooth",  "Inertia",
    "Scope",    "Mask_Source", "Luma_Key", "Render_Scale", "Key_Softness", "Learn_Background",
    "Show_Mask"};

// `motionAdded` stands for three results at once: the four motion parameters, MotionReveal() and
// MotionEnabled().
struct LayoutCase {
  const char* name;
  Variant variant;
  bool motionAdded;
  bool studio3D;
};

class FrameworkLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// The list is: own parameters, [motion four], [Studio_3D], then the ten always there.
TEST_P(FrameworkLayoutTest, ParametersFollowTheOwnOnesInOrder) {
  const LayoutCase& c = GetParam();
  VariantEffect effect(c.variant);
  // Builds the expected list from the row alone. For own parameters Amount and Motion_Sens with
  // Studio 3D on, that gives Amount, Motion_Sens, Studio_3D, and then Debris at index 3.
  std::vector<std::string> expected = c.variant.ownParams;
  if (c.motionAdded) expected.insert(expected.end(), kMotionParams.begin(), kMotionParams.end());
  if (c.studio3D) expected.push_back("Studio_3D");
  expected.insert(expected.end(), kAlwaysParams.begin(), kAlwaysParams.end());

  std::vector<std::string> actual;
  for (const auto& param : effect.Params()) actual.push_back(param->GetName());
  EXPECT_EQ(actual, expected);
  // Stops on a wrong count, because the loop below dereferences the result of FindParamInfo for
  // every expected index. That index is the position in the list, so both views must have the same
  // order.
  ASSERT_EQ(effect.ParamInfos().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(effect.FindParamInfo(static_cast<uint32_t>(i))->name, expected[i]);

  EXPECT_EQ(effect.MotionReveal(), c.motionAdded);
  EXPECT_EQ(effect.MotionEnabled(), c.motionAdded);
  EXPECT_EQ(effect.HasStudio3DSwitch(), c.studio3D);
}

// The rows fix how the switches are read. Only the exact, case-sensitive name Motion_Sens counts
// as the effect's own; a longer, shorter or lower-case name still gets the motion block. The
// Studio 3D argument is a plain zero test, so -7 turns it on.
INSTANTIATE_TEST_SUITE_P(
    Variants, FrameworkLayoutTest,
    ::testing::Values(
        LayoutCase{"NoOwnParameters", Variant{{}}, true, true},
        LayoutCase{"OwnMotionSens", Variant{{"Amount", "Motion_Sens"}}, false, true},
        LayoutCase{"OwnMotionSensWithoutStudio", Variant{{"Motion_Sens"}, fwtest::kPlainEffect, 0},
                   false, false},
        LayoutCase{"PrefixOfMotionSensDoesNotCount", Variant{{"Motion_Sensitivity"}}, true, true},
        LayoutCase{"ShorterNameDoesNotCount", Variant{{"Motion_Sen"}}, true, true},
        LayoutCase{"LowerCaseDoesNotCount", Variant{{"motion_sens"}}, true, true},
        LayoutCase{"WithoutStudio3D", Variant{{"Amount"}, fwtest::kPlainEffect, 0}, true, false},
        LayoutCase{"AnyNonZeroAddsStudio3D", Variant{{"Amount"}, fwtest::kPlainEffect, -7}, true,
                   true}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(FrameworkSwitchTest, OwnMotionSensPutsStudio3DDirectlyAfterTheOwnParameters) {
  VariantEffect effect(Variant{{"Amount", "Motion_Sens", "Speed"}});
  // Own parameters take indices 0 to 2, so Studio_3D is next at 3. IndexOf answers -1 for a name
  // that is not in the list.
  EXPECT_EQ(effect.IndexOf("Studio_3D"), 3);
  EXPECT_EQ(effect.IndexOf("Motion_Mode"), -1);
  EXPECT_EQ(effect.IndexOf("Motion"), -1);
  EXPECT_EQ(effect.IndexOf("Motion_Decay"), -1);
  EXPECT_FALSE(effect.MotionReveal());
  EXPECT_FALSE(effect.MotionEnabled());
}

TEST(FrameworkSwitchTest, WithoutStudio3DDebrisTakesItsIndex) {
  // One own parameter and four motion ones fill indices 0 to 4. Studio_3D then takes 5 and Debris
  // 6; without the switch Debris moves up to 5, as does everything after it by one. Index numbers
  // are therefore not comparable between effects.
  VariantEffect with(Variant{{"Amount"}, fwtest::kPlainEffect, 1});
  VariantEffect without(Variant{{"Amount"}, fwtest::kPlainEffect, 0});
  EXPECT_EQ(with.IndexOf("Studio_3D"), 5);
  EXPECT_EQ(with.IndexOf("Debris"), 6);
  EXPECT_EQ(without.IndexOf("Studio_3D"), -1);
  EXPECT_EQ(without.IndexOf("Debris"), 5);
}

// `generic` is true when the framework is to supply the inertia, and false when the source text
// suggests that the effect does so itself.
struct InertiaCase {
  const char* name;
  const char* extra;  // appended to a plain effect source
  bool generic;
};

class InertiaDecisionTest : public ::testing::TestWithParam<InertiaCase> {};

TEST_P(InertiaDecisionTest, SourceTextDecidesGenericInertia) {
  const InertiaCase& c = GetParam();
  // The extra text is appended to a source that must contain neither trigger word itself, which
  // the row with an empty extra confirms.
  VariantEffect effect(Variant{{}, std::string(fwtest::kPlainEffect) + c.extra});
  EXPECT_EQ(effect.GenericInertia(), c.generic);
}

// The decision is a plain, case-sensitive text search for "inertia" or "bodyVel", not a parse of
// the shader. A mention in a comment or inside a longer name such as myinertiaGain is enough to
// switch generic inertia off, while "Inertia", "INERTIA" and "BodyVel" are not.
INSTANTIATE_TEST_SUITE_P(
    Sources, InertiaDecisionTest,
    ::testing::Values(InertiaCase{"Plain", "", true},
                      InertiaCase{"InertiaInAComment", "// no inertia here\n", false},
                      InertiaCase{"InertiaInsideAName", "float myinertiaGain = 1.0;\n", false},
                      InertiaCase{"CapitalisedInertia", "// Inertia is the framework's\n", true},
                      InertiaCase{"UpperCaseInertia", "// INERTIA\n", true},
                      InertiaCase{"BodyVel", "vec2 v = bodyVel(vec2(0.5));\n", false},
                      InertiaCase{"BodyVelCapitalised", "// BodyVel\n", true}),
    [](const ::testing::TestParamInfo<InertiaCase>& info) { return std::string(info.param.name); });

struct AutoMaterialCase {
  const char* name;
  int argument;
  int stored;
};

class AutoMaterialTest : public ::testing::TestWithParam<AutoMaterialCase> {};

// The constructor argument is limited to 0 to 9: -3 is stored as 0 and 12 as 9, while 5 stays 5.
TEST_P(AutoMaterialTest, IsClampedToTheTableRows) {
  const AutoMaterialCase& c = GetParam();
  VariantEffect effect(Variant{{}, fwtest::kPlainEffect, 1, c.argument});
  EXPECT_EQ(effect.AutoMaterial(), c.stored);
}

// Covers both ends, values just outside and inside them, and the integer extremes, where a clamp
// that does arithmetic first could overflow.
INSTANTIATE_TEST_SUITE_P(
    Arguments, AutoMaterialTest,
    ::testing::Values(AutoMaterialCase{"MinusThree", -3, 0}, AutoMaterialCase{"Zero", 0, 0},
                      AutoMaterialCase{"Five", 5, 5}, AutoMaterialCase{"Nine", 9, 9},
                      AutoMaterialCase{"Twelve", 12, 9}, AutoMaterialCase{"Lowest", INT32_MIN, 0},
                      AutoMaterialCase{"Highest", INT32_MAX, 9}),
    [](const ::testing::TestParamInfo<AutoMaterialCase>& info) {
      return std::string(info.param.name);
    });

// Each default is given as a value and as the option's name, so reordering the options fails the
// test even if the numbers stay the same.
struct MaskDefaultCase {
  const char* name;
  int maskDefault;
  float scope;
  const char* scopeName;
  float source;
  const char* sourceName;
};

class MaskDefaultTest : public ::testing::TestWithParam<MaskDefaultCase> {};

TEST_P(MaskDefaultTest, ChoosesScopeAndMaskSourceDefaults) {
  const MaskDefaultCase& c = GetParam();
  // The arguments before the mask default have to be spelled out to reach it: Studio 3D on and
  // automatic material 9.
  VariantEffect effect(Variant{{}, fwtest::kPlainEffect, 1, 9, c.maskDefault});
  const int scope = effect.IndexOf("Scope");
  const int source = effect.IndexOf("Mask_Source");
  ASSERT_GE(scope, 0);
  // The two parameters must be neighbours. Because Scope was found, this also proves that
  // Mask_Source exists and that both indices may be used below.
  ASSERT_EQ(source, scope + 1);
  // Params() gives the general parameter type; the option name is only reachable through
  // ParamOption. A parameter of another kind yields null and stops the test before it is
  // dereferenced.
  auto scopeParam = std::dynamic_pointer_cast<ffglqs::ParamOption>(effect.Params()[scope]);
  auto sourceParam = std::dynamic_pointer_cast<ffglqs::ParamOption>(effect.Params()[source]);
  ASSERT_TRUE(scopeParam && sourceParam);
  EXPECT_EQ(scopeParam->GetValue(), c.scope);
  EXPECT_EQ(scopeParam->GetCurrentOptionName(), c.scopeName);
  EXPECT_EQ(sourceParam->GetValue(), c.source);
  EXPECT_EQ(sourceParam->GetCurrentOptionName(), c.sourceName);
  // The default is kept in two places, the live parameter and its info record, and both must show
  // the same choice.
  EXPECT_EQ(effect.FindParamInfo(static_cast<uint32_t>(scope))->defaultValue, c.scope);
  EXPECT_EQ(effect.FindParamInfo(static_cast<uint32_t>(source))->defaultValue, c.source);
}

// Only two values are special: 1 selects Luma Key and 2 selects Full Frame, each leaving the other
// setting at its usual default. Any other number, tested here with 5 and -1, behaves like 0.
INSTANTIATE_TEST_SUITE_P(
    Defaults, MaskDefaultTest,
    ::testing::Values(MaskDefaultCase{"Zero", 0, 1.0f, "Person", 0.0f, "Alpha (NoxAlpha)"},
                      MaskDefaultCase{"One", 1, 1.0f, "Person", 1.0f, "Luma Key"},
                      MaskDefaultCase{"Two", 2, 0.0f, "Full Frame", 0.0f, "Alpha (NoxAlpha)"},
                      MaskDefaultCase{"Five", 5, 1.0f, "Person", 0.0f, "Alpha (NoxAlpha)"},
                      MaskDefaultCase{"MinusOne", -1, 1.0f, "Person", 0.0f, "Alpha (NoxAlpha)"}),
    [](const ::testing::TestParamInfo<MaskDefaultCase>& info) {
      return std::string(info.param.name);
    });

TEST(FrameworkSwitchTest, DisplayNamesReplaceEveryUnderscoreIncludingOwnParameters) {
  // "_Edge_" shows that leading and trailing underscores become spaces too, and that those are not
  // trimmed.
  VariantEffect effect(Variant{{"Volume_3D", "Mix", "A_B_C", "_Edge_"}});
  const char* expected[] = {"Volume 3D", "Mix", "A B C", " Edge "};
  // Own parameters come first, so indices 0 to 3 are the four names above.
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(effect.FindParamInfo(i)->displayName, expected[i]);
    // Giving the parameters their display names must leave no event waiting.
    EXPECT_EQ(effect.FindParamInfo(i)->pendingEvents, 0u);
  }
  // Only the display name changes. The internal name doubles as the GLSL uniform, where a space
  // would not compile.
  EXPECT_EQ(effect.Params()[0]->GetName(), "Volume_3D") << "the uniform name keeps it";
  EXPECT_NE(effect.BuildFragmentSource("").find("uniform float Volume_3D;\n"), std::string::npos);
  // Runs over the whole list, so the framework's own parameters are held to the same rule.
  for (const ParamInfo& info : effect.ParamInfos())
    EXPECT_EQ(info.displayName.find('_'), std::string::npos) << info.name;
}

// `lines` has no line break at its end; the test adds it.
struct SwitchDigitsCase {
  const char* name;
  Variant variant;
  const char* lines;
};

class SwitchDigitsTest : public ::testing::TestWithParam<SwitchDigitsCase> {};

// The composed code starts with the three switch lines; the globals block opens with
// the line break that ends the third.
TEST_P(SwitchDigitsTest, ComposedCodeStartsWithTheSwitchLines) {
  const SwitchDigitsCase& c = GetParam();
  VariantEffect effect(c.variant);
  // The added line break closes the last digit, so a value such as 10 could not pass for 1.
  const std::string expected = std::string(c.lines) + "\n";
  // Compares just the beginning, leaving the rest of the composed code free to change.
  EXPECT_EQ(effect.FragmentCode().substr(0, expected.size()), expected);
}

// The middle rows each turn off one switch and expect only its digit to become 0: the source text
// drives FX_GENERIC_INERTIA, the Studio 3D argument FX_MAKE_3D, and an own Motion_Sens
// FX_MOTION_REVEAL. The first and last rows have all three on and all three off.
INSTANTIATE_TEST_SUITE_P(
    Variants, SwitchDigitsTest,
    ::testing::Values(
        SwitchDigitsCase{"AllOn", Variant{{}},
                         "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n"
                         "#define FX_MOTION_REVEAL 1"},
        SwitchDigitsCase{"OwnInertia",
                         Variant{{}, std::string(fwtest::kPlainEffect) + "// inertia\n"},
                         "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n"
                         "#define FX_MOTION_REVEAL 1"},
        SwitchDigitsCase{"NoStudio3D", Variant{{}, fwtest::kPlainEffect, 0},
                         "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n"
                         "#define FX_MOTION_REVEAL 1"},
        SwitchDigitsCase{"OwnMotionSens", Variant{{"Motion_Sens"}},
                         "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n"
                         "#define FX_MOTION_REVEAL 0"},
        SwitchDigitsCase{
            "AllOff",
            Variant{{"Motion_Sens"}, std::string(fwtest::kPlainEffect) + "// bodyVel\n", 0},
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n"
            "#define FX_MOTION_REVEAL 0"}),
    [](const ::testing::TestParamInfo<SwitchDigitsCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
