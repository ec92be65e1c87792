// Turning an effect's GLSL into the composed fragment code: the call redirection rule,
// the preparation of the effect source, and the order in which the pieces are joined.
#include <gtest/gtest.h>

#include <string>

#include "EmbeddedGlsl.h"
#include "FrameworkTestEffects.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "framework/ShaderComposition.h"

namespace {

// One row for a function that turns text into text. The safe-math and the source-preparation
// suites share it. The name becomes the test's suffix, so it must be unique within its suite and
// use letters, digits or underscores, as GoogleTest requires.
struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class SafeMathTest : public ::testing::TestWithParam<TextCase> {};

// The whole text is compared, so a row also proves that everything around a redirected name,
// blanks included, comes through unchanged.
TEST_P(SafeMathTest, RedirectsOnlyCallsOfTheBuiltIns) {
  EXPECT_EQ(ApplySafeMath(GetParam().input), GetParam().expected);
}

// Together the rows fix what counts as a call: the name, then nothing but spaces or tabs, then an
// opening parenthesis, with no letter, digit, underscore or dot directly before the name. So
// "-pow(y,2.)" becomes "-fxPow(y,2.)", while "2pow(a,b)" and "s.pow(a,b)" stay. A line break
// before the parenthesis also leaves the name alone. The search knows no GLSL, which is why a call
// inside a comment is rewritten too, and a byte above 0x7F counts as a boundary and not as a
// letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeMathTest,
    ::testing::Values(
        TextCase{"AllSeven",
                 "smoothstep(a,b,c)+normalize(v)+sqrt(x)+pow(x,y)+atan(y,x)+log2(x)+log(x)",
                 "fxSmoothstep(a,b,c)+fxNormalize(v)+fxSqrt(x)+fxPow(x,y)+fxAtan(y,x)+fxLog2(x)+"
                 "fxLog(x)"},
        TextCase{"SpacesBeforeTheParenthesis", "y = pow  (a, b);", "y = fxPow  (a, b);"},
        TextCase{"TabsBeforeTheParenthesis", "y = pow\t\t(a, b);", "y = fxPow\t\t(a, b);"},
        TextCase{"SpacesAndTabs", "y = sqrt \t (x);", "y = fxSqrt \t (x);"},
        TextCase{"LineBreakBeforeTheParenthesis", "y = pow\n(a, b);", "y = pow\n(a, b);"},
        TextCase{"SpaceThenLineBreak", "y = pow \n(a, b);", "y = pow \n(a, b);"},
        TextCase{"CarriageReturn", "y = pow\r\n(a, b);", "y = pow\r\n(a, b);"},
        TextCase{"InversesqrtUntouched", "y = inversesqrt(x);", "y = inversesqrt(x);"},
        TextCase{"Log2BecomesOneFxLog2", "y = log2(x);", "y = fxLog2(x);"},
        TextCase{"LogAndLog2Together", "log(x)*log2(y)", "fxLog(x)*fxLog2(y)"},
        TextCase{"NameAtTheStart", "sqrt(x) + 1.0", "fxSqrt(x) + 1.0"},
        TextCase{"NameAtTheEnd", "y = sqrt", "y = sqrt"},
        TextCase{"NameAndBlanksAtTheEnd", "y = sqrt \t", "y = sqrt \t"},
        TextCase{"AfterOperators", "a+pow(b,c)-sqrt(d)*log(e)/atan(f)",
                 "a+fxPow(b,c)-fxSqrt(d)*fxLog(e)/fxAtan(f)"},
        TextCase{"AfterParenthesesAndCommas", "f((normalize(v)),smoothstep(0.,1.,t))",
                 "f((fxNormalize(v)),fxSmoothstep(0.,1.,t))"},
        TextCase{"AfterBracketsAndLogic", "a[sqrt(x)]!=-pow(y,2.)?!b:c",
                 "a[fxSqrt(x)]!=-fxPow(y,2.)?!b:c"},
        TextCase{"AfterLineBreakAndTab", "x;\n\tpow(a,b);", "x;\n\tfxPow(a,b);"},
        TextCase{"Nested", "pow(pow(a,b),sqrt(c))", "fxPow(fxPow(a,b),fxSqrt(c))"},
        TextCase{"PrecededByALetter", "mypow(a,b)+Xsqrt(x)", "mypow(a,b)+Xsqrt(x)"},
        TextCase{"PrecededByADigit", "2pow(a,b)+9log(x)", "2pow(a,b)+9log(x)"},
        TextCase{"PrecededByAnUnderscore", "my_pow(a,b)+_sqrt(x)", "my_pow(a,b)+_sqrt(x)"},
        TextCase{"PrecededByADot", "s.pow(a,b)+v.log(x)", "s.pow(a,b)+v.log(x)"},
        TextCase{"ContinuedByALetterOrDigit", "pow2(a)+powf(a)+sqrt_(x)+logx(y)",
                 "pow2(a)+powf(a)+sqrt_(x)+logx(y)"},
        TextCase{"HighByteIsABoundary", "\xC3\xA9sqrt(x) \x80pow(a,b)",
                 "\xC3\xA9"
                 "fxSqrt(x) \x80"
                 "fxPow(a,b)"},
        TextCase{"AlreadyRedirected",
                 "fxPow(a,b)+fxSqrt(x)+fxLog2(y)+fxLog(z)+fxSmoothstep(a,b,c)+fxNormalize(v)+"
                 "fxAtan(y,x)",
                 "fxPow(a,b)+fxSqrt(x)+fxLog2(y)+fxLog(z)+fxSmoothstep(a,b,c)+fxNormalize(v)+"
                 "fxAtan(y,x)"},
        TextCase{"NotACall", "float pow = 1.0; float sqrt;", "float pow = 1.0; float sqrt;"},
        TextCase{"CallInsideAComment", "// pow(a,b)", "// fxPow(a,b)"}, TextCase{"Empty", "", ""}),
    CaseName);

struct ReplaceCase {
  const char* name;
  std::string text;
  std::string from;
  std::string to;
  std::string expected;
};

class ReplaceCallsTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceCallsTest, EditsInPlace) {
  const ReplaceCase& c = GetParam();
  // ReplaceCalls edits its argument in place and the parameter is const, so the test works on a
  // copy.
  std::string text = c.text;
  ReplaceCalls(text, c.from, c.to);
  EXPECT_EQ(text, c.expected);
}

// Inserted text must not be matched again: with "f" turned into "gf", "f(f(x))" gives "gf(gf(x))",
// one g per call. A replacement of another length shifts everything behind it, so "abc" to "z"
// checks that the second call is still found two characters earlier. In "pow(a, pow)" the second
// name has no parenthesis after it and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceCallsTest,
    ::testing::Values(ReplaceCase{"ReplacementEndingInTheName", "f(f(x))", "f", "gf", "gf(gf(x))"},
                      ReplaceCase{"ReplacementContainingTheNameCall", "pow(x)", "pow", "mypow",
                                  "mypow(x)"},
                      ReplaceCase{"ShorterReplacement", "abc(x)+abc (y)", "abc", "z", "z(x)+z (y)"},
                      ReplaceCase{"AdjacentCalls", "f(1)f(2)", "f", "gg", "gg(1)gg(2)"},
                      ReplaceCase{"OnlyTheNameIsReplaced", "pow(a, pow)", "pow", "P", "P(a, pow)"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

class PrepareEffectSourceTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PrepareEffectSourceTest, RenamesTheMainAndRedirectsTheCoordinate) {
  EXPECT_EQ(PrepareEffectSource(GetParam().input), GetParam().expected);
}

// Both steps are plain text searches with different reach. The first exact "void main()" is
// renamed, even inside a comment, and a different spacing or a "void" parameter list is not
// recognised. The coordinate is replaced at each occurrence, also within longer names, so
// my_i_uv_x becomes my_fxUV_x. In "i_i_uv" the failed match at the first "i_" must not swallow the
// second, hence "i_fxUV". Calls such as pow stay as they are, because ApplySafeMath is a separate
// step.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareEffectSourceTest,
    ::testing::Values(
        TextCase{"OnlyTheFirstMain", "void main() {}\nvoid main() {}",
                 "void fxMainNox() {}\nvoid main() {}"},
        TextCase{"FirstOccurrenceEvenInAComment", "// void main()\nvoid main() {}",
                 "// void fxMainNox()\nvoid main() {}"},
        TextCase{"TwoSpacesNotRecognised", "void  main() {}", "void  main() {}"},
        TextCase{"VoidParameterListNotRecognised", "void main(void) {}", "void main(void) {}"},
        TextCase{"NoMain", "float f() { return 1.0; }", "float f() { return 1.0; }"},
        TextCase{"CoordinateEverywhere", "vec2 p = i_uv; // i_uv\nfloat my_i_uv_x = i_uv.x;",
                 "vec2 p = fxUV; // fxUV\nfloat my_fxUV_x = fxUV.x;"},
        TextCase{"AdjacentCoordinates", "i_uvi_uv", "fxUVfxUV"},
        TextCase{"OverlappingStart", "i_i_uv", "i_fxUV"},
        TextCase{"MainAndCoordinate", "void main()\n{\n    fragColor = srcPM(i_uv / maxUV);\n}\n",
                 "void fxMainNox()\n{\n    fragColor = srcPM(fxUV / maxUV);\n}\n"},
        TextCase{"CallsAreNotRewrittenHere", "void main() { x = pow(a, b); }",
                 "void fxMainNox() { x = pow(a, b); }"}),
    CaseName);

// The switches are filled by position, in the order inertia, 3D, reveal. All three are plain
// booleans, so swapping two fields would still compile.
struct SwitchCase {
  const char* name;
  CompositionSwitches switches;
  const char* lines;
};

class SwitchLinesTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchLinesTest, OneDigitPerSwitch) {
  EXPECT_EQ(SwitchLines(GetParam().switches), GetParam().lines);
}

// Turning off one switch per row ties each digit to its own field; all on and all off alone would
// not notice two swapped switches. The last line carries no line break, because the globals block
// that follows it in the composed code begins with one.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchLinesTest,
    ::testing::Values(
        SwitchCase{
            "AllOn",
            {true, true, true},
            "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1"},
        SwitchCase{
            "InertiaOff",
            {false, true, true},
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1"},
        SwitchCase{
            "Studio3DOff",
            {true, false, true},
            "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1"},
        SwitchCase{
            "RevealOff",
            {true, true, false},
            "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0"},
        SwitchCase{
            "AllOff",
            {false, false, false},
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0"}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST(ComposedCodeTest, BlocksAreWhereTheFrameworkExpectsThem) {
  // The globals block opens and closes with a line break, the safe-math block opens
  // with one, the framework main starts with a line break and "void main()".
  const std::string globals = glsl::shaders_globals;
  const std::string safeMath = glsl::shaders_safe_math;
  const std::string frameworkMain = glsl::shaders_framework_main;
  // Reading the front or back of an empty string is undefined, so the test stops here if the
  // globals are empty.
  ASSERT_FALSE(globals.empty());
  EXPECT_EQ(globals.front(), '\n');
  EXPECT_EQ(globals.back(), '\n');
  EXPECT_EQ(safeMath.front(), '\n');
  // With start position 0, rfind can match at the very beginning alone, which makes this a "starts
  // with" check.
  EXPECT_EQ(frameworkMain.rfind("\nvoid main()", 0), 0u);
  // This is the name PrepareEffectSource gives the effect's main. The two must change together, or
  // the framework main calls a function that does not exist.
  EXPECT_NE(frameworkMain.find("fxMainNox();"), std::string::npos);
  // The three texts are joined without a separator, so each must end in a way the next can follow.
  EXPECT_EQ(CommonBlock(), std::string(glsl::shaders_common) + glsl::shaders_subject_cover +
                               glsl::shaders_studio3d);
}

// A small effect through the whole composition: the result is the switch lines, the
// globals, the safe-math block and the valid-colour guard untouched, then the common
// block, the prepared effect and the framework main, all three with their calls
// redirected.
TEST(ComposedCodeTest, JoinOrderAndRewrite) {
  // The text holds one instance of each rule: i_uv in a comment and in code, a call with a blank
  // before its parenthesis, and inversesqrt, which contains sqrt but must survive.
  const std::string effect =
      "// reads i_uv\n"
      "void main()\n"
      "{\n"
      "    vec2 q = i_uv / maxUV;\n"
      "    fragColor = vec4(pow (q.x, 2.0), inversesqrt(q.y), 0.0, 1.0);\n"
      "}\n";
  // Written out by hand instead of computed, so the preparation and the redirection are not
  // checked against themselves.
  const std::string preparedAndRewritten =
      "// reads fxUV\n"
      "void fxMainNox()\n"
      "{\n"
      "    vec2 q = fxUV / maxUV;\n"
      "    fragColor = vec4(fxPow (q.x, 2.0), inversesqrt(q.y), 0.0, 1.0);\n"
      "}\n";
  const std::string code = ComposeEffectCode(effect, {true, false, true});

  std::string expectedHead =
      "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1";
  // These blocks are appended as they are. The wrappers need the real built-ins: redirecting a pow
  // inside fxPow would make the function call itself, and GLSL forbids recursion.
  expectedHead += glsl::shaders_globals;
  expectedHead += glsl::shaders_safe_math;
  expectedHead += glsl::shaders_valid_colour;
  // This has to be an assertion that stops the test: the rest is cut off at the length of the
  // expected head, which means nothing if the head differs, and substr throws if the code is
  // shorter.
  ASSERT_EQ(code.substr(0, expectedHead.size()), expectedHead)
      << "switch lines, globals, the safe-math block with its real built-ins, then the "
         "valid-colour guard";

  const std::string rest = code.substr(expectedHead.size());
  // The common block and the framework main are redirected but not prepared. Had the whole join
  // gone through PrepareEffectSource, the framework main's i_uv would have become fxUV as well.
  const std::string common = ApplySafeMath(CommonBlock());
  const std::string frameworkMain = ApplySafeMath(glsl::shaders_framework_main);
  EXPECT_EQ(rest, common + preparedAndRewritten + frameworkMain);
  EXPECT_EQ(rest.rfind("// NoxFX common", 0), 0u) << "the common block comes first";
  EXPECT_NE(frameworkMain.find("i_uv / maxUV"), std::string::npos)
      << "the framework main keeps its own i_uv";
  // A second pass serves as a detector: a leftover "pow(" would change the text, while "fxPow("
  // contains no name the search looks for.
  EXPECT_EQ(ApplySafeMath(rest), rest) << "no call of a fragile built-in is left";
  // A version line could stand at the very start or after a line break, so it takes two searches
  // to rule it out.
  EXPECT_NE(code.rfind("#version", 0), 0u) << "the version line is the header's";
  EXPECT_EQ(code.find("\n#version"), std::string::npos);
}

TEST(ComposedCodeTest, TesselIsComposedWithEverySwitchOn) {
  ZURO_Tessel tessel;
  const std::string& code = tessel.FragmentCode();
  EXPECT_EQ(code, ComposeEffectCode(glsl::effects_tessel_tessel, {true, true, true}));
  EXPECT_NE(code.rfind("#version", 0), 0u);
  EXPECT_EQ(code.find("\n#version"), std::string::npos) << "no version line anywhere";

  // One renamed effect main, one framework main that calls it.
  auto count = [&](const std::string& what) {
    // The search resumes one character after each hit, so overlapping occurrences would be counted
    // too.
    size_t n = 0;
    for (size_t p = code.find(what); p != std::string::npos; p = code.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("void fxMainNox()"), 1u);
  // The effect's own main has been renamed, so the one left is the framework's. A second would be
  // a redefinition and the shader would not compile.
  EXPECT_EQ(count("void main()"), 1u);
  // The semicolon separates the call from the definition, which is followed by a body.
  EXPECT_EQ(count("fxMainNox();"), 1u);

  // The effect's own text reads fxUV only.
  const std::string prepared = PrepareEffectSource(glsl::effects_tessel_tessel);
  // Checked on the prepared effect and not on the composed code, where the framework main still
  // reads i_uv.
  EXPECT_EQ(prepared.find("i_uv"), std::string::npos);
  // Preparation comes first and redirection second, and the result must appear in the composed
  // code as one unbroken piece.
  EXPECT_NE(code.find(ApplySafeMath(prepared)), std::string::npos);
}

}  // namespace
