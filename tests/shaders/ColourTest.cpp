// Colour helpers and the premultiplied-alpha guards of the shared library.
#include <cmath>
#include <limits>
#include <vector>

#include "ShaderProbe.h"

namespace noxtest {
namespace {

// Runs small GLSL snippets through the probe fixture and compares what they return with tables
// worked out by hand. Each test lists rows of inputs and expected output, builds a probe whose
// body reads A and B and writes R, and turns the rows into probe cases. Results come back by
// position, so row order links an input to its answer. BuildProbe has to succeed before RunProbe,
// which is why it is asserted and not merely expected.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class ColourTest : public ShaderProbeTest {};

struct ColourCase {
  const char* name;
  Rgba a;
  Rgba b;
  Rgba expected;
};

// Compares row i with result i, over the first `channels` components only. Tests whose snippet
// writes just part of R pass a smaller count, so the unwritten components are not judged.
void ExpectTable(const std::vector<ColourCase>& table, const std::vector<Rgba>& results,
                 float tolerance, int channels = 4) {
  // Must come before the loop, which indexes results by the table's size. A failure here returns
  // from this helper only, not from the calling test.
  ASSERT_EQ(results.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_TRUE(RgbaNear(results[i], table[i].expected, tolerance, channels));
  }
}

// Keeps the table's order and drops the expected values, so that ExpectTable can pair the results
// with their rows again.
std::vector<ProbeCase> Probes(const std::vector<ColourCase>& table) {
  std::vector<ProbeCase> cases;
  for (const auto& c : table) cases.push_back({c.name, c.a, c.b});
  return cases;
}

// One non-finite component, alpha included, empties the whole pixel. Otherwise alpha is limited to
// [0, 1] first and each colour channel then to [0, alpha]: {0.5, 1.5, 0.5, 1.5} gets alpha 1 and
// so green 1, and a negative alpha becomes 0 and takes the colour down with it.
TEST_F(ColourTest, SafePMGivesValidPremultipliedColour) {
  const std::vector<ColourCase> table = {
      {"valid colour unchanged", {0.2f, 0.3f, 0.1f, 0.5f}, {}, {0.2f, 0.3f, 0.1f, 0.5f}},
      {"NaN in red", {kNaN, 0.3f, 0.1f, 0.5f}, {}, {0, 0, 0, 0}},
      {"NaN in alpha", {0.2f, 0.3f, 0.1f, kNaN}, {}, {0, 0, 0, 0}},
      {"infinity in green", {0.2f, kInf, 0.1f, 1.0f}, {}, {0, 0, 0, 0}},
      {"negative infinity in blue", {0.2f, 0.3f, -kInf, 1.0f}, {}, {0, 0, 0, 0}},
      {"infinite alpha", {0.2f, 0.3f, 0.1f, kInf}, {}, {0, 0, 0, 0}},
      {"rgb above alpha", {0.9f, 0.5f, 0.2f, 0.4f}, {}, {0.4f, 0.4f, 0.2f, 0.4f}},
      {"negative components", {-0.2f, 0.3f, 0.1f, 0.5f}, {}, {0.0f, 0.3f, 0.1f, 0.5f}},
      {"alpha above one", {0.5f, 1.5f, 0.5f, 1.5f}, {}, {0.5f, 1.0f, 0.5f, 1.0f}},
      {"negative alpha", {0.5f, 0.5f, 0.5f, -1.0f}, {}, {0, 0, 0, 0}},
  };
  // The fixture must deliver the non-finite arguments untouched for the cases to mean
  // anything.
  ASSERT_TRUE(BuildProbe("R = A;"));
  // The indices below are table rows: 1 is the NaN in red, 3 the infinity in green. A row inserted
  // above them shifts both checks.
  const auto raw = RunProbe(Probes(table));
  ASSERT_TRUE(std::isnan(raw[1][0]));
  ASSERT_TRUE(std::isinf(raw[3][1]));

  ASSERT_TRUE(BuildProbe("R = safePM(A);"));
  ExpectTable(table, RunProbe(Probes(table)), 1e-7f);
}

// Colour and coverage are each clamped to [0, 1] before the product. Red 2.0 at coverage 0.5 must
// give 1.0 * 0.5 = 0.5; multiplying first would give 1.0, which a later clamp would let through.
TEST_F(ColourTest, OutPMClampsBeforeMultiplying) {
  const std::vector<ColourCase> table = {
      {"ordinary", {0.5f, 0.25f, 1.0f, 0.5f}, {}, {0.25f, 0.125f, 0.5f, 0.5f}},
      {"colour above one", {2.0f, 0.5f, 1.2f, 0.5f}, {}, {0.5f, 0.25f, 0.5f, 0.5f}},
      {"colour below zero", {-1.0f, 0.5f, 0.0f, 0.5f}, {}, {0.0f, 0.25f, 0.0f, 0.5f}},
      {"coverage above one", {0.5f, 1.2f, -0.1f, 1.5f}, {}, {0.5f, 1.0f, 0.0f, 1.0f}},
      {"coverage below zero", {0.5f, 0.5f, 0.5f, -0.3f}, {}, {0, 0, 0, 0}},
  };
  ASSERT_TRUE(BuildProbe("R = outPM(A.rgb, A.a);"));
  ExpectTable(table, RunProbe(Probes(table)), 1e-7f);
}

// Expected values follow A + B * (1 - A.a) in all four channels. For half over half, green is 0 +
// 0.5 * 0.5 = 0.25 and alpha is 0.5 + 0.5 * 0.5 = 0.75.
TEST_F(ColourTest, OverComposesPremultiplied) {
  const std::vector<ColourCase> table = {
      {"half over opaque",
       {0.2f, 0.1f, 0.0f, 0.5f},
       {0.4f, 0.4f, 0.4f, 1.0f},
       {0.4f, 0.3f, 0.2f, 1.0f}},
      {"opaque top hides",
       {0.3f, 0.2f, 0.1f, 1.0f},
       {0.9f, 0.9f, 0.9f, 1.0f},
       {0.3f, 0.2f, 0.1f, 1.0f}},
      {"transparent top shows under",
       {0, 0, 0, 0},
       {0.1f, 0.2f, 0.3f, 0.4f},
       {0.1f, 0.2f, 0.3f, 0.4f}},
      {"half over half",
       {0.25f, 0.0f, 0.0f, 0.5f},
       {0.0f, 0.5f, 0.0f, 0.5f},
       {0.25f, 0.25f, 0.0f, 0.75f}},
  };
  ASSERT_TRUE(BuildProbe("R = over(A, B);"));
  ExpectTable(table, RunProbe(Probes(table)), 1e-7f);
}

// The new coverage is B.a + alpha * (1 - B.a), and the colour is divided by it to stay straight.
// Half on half gives coverage 0.75, red 1 * 0.5 * 0.5 / 0.75 = 1/3 and blue 0.5 / 0.75 = 2/3. With
// zero coverage there is nothing to divide by, so the last row expects the old colour back.
TEST_F(ColourTest, HudOverUpdatesStraightColourAndCoverage) {
  // A: straight colour and its coverage; B: the premultiplied overlay.
  const std::vector<ColourCase> table = {
      {"transparent overlay", {0.2f, 0.4f, 0.6f, 0.7f}, {0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 0.7f}},
      {"opaque overlay",
       {0.2f, 0.4f, 0.6f, 0.7f},
       {0.1f, 0.9f, 0.3f, 1.0f},
       {0.1f, 0.9f, 0.3f, 1.0f}},
      {"half overlay on half colour",
       {1.0f, 0.0f, 0.0f, 0.5f},
       {0.0f, 0.0f, 0.5f, 0.5f},
       {1.0f / 3.0f, 0.0f, 2.0f / 3.0f, 0.75f}},
      {"overlay on transparent",
       {0.9f, 0.9f, 0.9f, 0.0f},
       {0.25f, 0.0f, 0.0f, 0.5f},
       {0.5f, 0.0f, 0.0f, 0.5f}},
      {"nothing anywhere keeps the colour",
       {0.3f, 0.6f, 0.9f, 0.0f},
       {0, 0, 0, 0},
       {0.3f, 0.6f, 0.9f, 0.0f}},
  };
  // hudOver changes its first two arguments in place, so they need to be local variables that are
  // packed into R afterwards.
  ASSERT_TRUE(
      BuildProbe("vec3 col = A.rgb; float alpha = A.a; hudOver(col, alpha, B);"
                 " R = vec4(col, alpha);"));
  ExpectTable(table, RunProbe(Probes(table)), 1e-6f);
}

// The stops sit at 0, 1/3, 2/3 and 1, and inputs outside that range take the end colours. 5/6 lies
// midway between blue and white, hence {0.5, 0.5, 1}.
TEST_F(ColourTest, Grad4MapsThroughFourStops) {
  // Stops red, green, blue, white.
  const std::vector<ColourCase> table = {
      {"below zero", {-1.0f, 0, 0, 0}, {}, {1, 0, 0, 0}},
      {"zero", {0.0f, 0, 0, 0}, {}, {1, 0, 0, 0}},
      {"first segment", {1.0f / 6.0f, 0, 0, 0}, {}, {0.5f, 0.5f, 0, 0}},
      {"second stop", {1.0f / 3.0f, 0, 0, 0}, {}, {0, 1, 0, 0}},
      {"second segment", {0.5f, 0, 0, 0}, {}, {0, 0.5f, 0.5f, 0}},
      {"third segment", {5.0f / 6.0f, 0, 0, 0}, {}, {0.5f, 0.5f, 1.0f, 0}},
      {"one", {1.0f, 0, 0, 0}, {}, {1, 1, 1, 0}},
      {"above one", {2.0f, 0, 0, 0}, {}, {1, 1, 1, 0}},
  };
  ASSERT_TRUE(
      BuildProbe("R.rgb = grad4(A.x, vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0),"
                 " vec3(1.0));"));
  ExpectTable(table, RunProbe(Probes(table)), 1e-6f, 3);
}

// Red is the top byte, blue the lowest, each divided by 255: 0x123456 splits into 18, 52 and 86.
// The code travels as a float, which holds every integer up to 2^24 exactly, so even 0xFFFFFF
// reaches int() unchanged.
TEST_F(ColourTest, HexSplitsTheChannels) {
  const std::vector<ColourCase> table = {
      {"black", {float(0x000000), 0, 0, 0}, {}, {0, 0, 0, 0}},
      {"white", {float(0xFFFFFF), 0, 0, 0}, {}, {1, 1, 1, 0}},
      {"orange", {float(0xFF8000), 0, 0, 0}, {}, {1.0f, 128.0f / 255.0f, 0.0f, 0}},
      {"mixed",
       {float(0x123456), 0, 0, 0},
       {},
       {18.0f / 255.0f, 52.0f / 255.0f, 86.0f / 255.0f, 0}},
      {"blue only", {float(0x0000FF), 0, 0, 0}, {}, {0, 0, 1, 0}},
  };
  ASSERT_TRUE(BuildProbe("R.rgb = hex(int(A.x));"));
  ExpectTable(table, RunProbe(Probes(table)), 1e-6f, 3);
}

// Each pure primary isolates one weight; white checks that the three add up to 1.
TEST_F(ColourTest, LumaWeights) {
  const std::vector<ColourCase> table = {
      {"red", {1, 0, 0, 0}, {}, {0.299f, 0, 0, 0}},
      {"green", {0, 1, 0, 0}, {}, {0.587f, 0, 0, 0}},
      {"blue", {0, 0, 1, 0}, {}, {0.114f, 0, 0, 0}},
      {"white", {1, 1, 1, 0}, {}, {1.0f, 0, 0, 0}},
  };
  ASSERT_TRUE(BuildProbe("R.x = luma(A.rgb);"));
  ExpectTable(table, RunProbe(Probes(table)), 1e-6f, 1);
}

}  // namespace
}  // namespace noxtest
