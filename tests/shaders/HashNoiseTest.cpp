// Hashes and noise of the shared library against their C++ single-precision formulas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Reference.h"
#include "ShaderProbe.h"

namespace noxtest {
namespace {

// The hashes end in fract of a product in the thousands; the GPU may fuse or reorder
// the multiply-adds before it, so its answer is allowed a few ulps of that product
// (measured around the circle, since fract wraps). A wrong constant or swizzle moves it
// by far more.
constexpr float kHashUlps = 8.0f;

::testing::AssertionResult HashNear(float gpu, float raw) {
  const float expected = ref::Fract(raw);
  const float ulp = std::nextafter(std::fabs(raw), INFINITY) - std::fabs(raw);
  float distance = std::fabs(gpu - expected);
  distance = std::min(distance, 1.0f - distance);
  if (!(gpu >= 0.0f && gpu < 1.0f))
    return ::testing::AssertionFailure() << gpu << " is outside [0, 1)";
  if (distance <= kHashUlps * ulp) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << gpu << " differs from " << expected << " by " << distance / ulp << " ulps of " << raw;
}

const std::vector<ProbeCase> kHashPoints = {
    {"origin", {0.0f, 0.0f, 0, 0}},          {"unit", {1.0f, 1.0f, 0, 0}},
    {"negative", {-1.0f, -3.0f, 0, 0}},      {"fractional", {0.5f, 0.25f, 0, 0}},
    {"mixed signs", {-17.25f, 42.5f, 0, 0}}, {"cell identity", {13.0f, 7.0f, 0, 0}},
    {"large", {1024.0f, 768.0f, 0, 0}},      {"irregular", {3.7f, -91.3f, 0, 0}},
};

class HashNoiseTest : public ShaderProbeTest {};

TEST_F(HashNoiseTest, Hash11) {
  ASSERT_TRUE(BuildProbe("R.x = hash11(A.x); R.y = hash11(A.y);"));
  const auto results = RunProbe(kHashPoints);
  for (size_t i = 0; i < kHashPoints.size(); ++i) {
    SCOPED_TRACE(kHashPoints[i].name);
    EXPECT_TRUE(HashNear(results[i][0], ref::Hash11Raw(kHashPoints[i].a[0])));
    EXPECT_TRUE(HashNear(results[i][1], ref::Hash11Raw(kHashPoints[i].a[1])));
  }
}

TEST_F(HashNoiseTest, Hash21) {
  ASSERT_TRUE(BuildProbe("R.x = hash21(A.xy);"));
  const auto results = RunProbe(kHashPoints);
  for (size_t i = 0; i < kHashPoints.size(); ++i) {
    SCOPED_TRACE(kHashPoints[i].name);
    const Rgba& in = kHashPoints[i].a;
    EXPECT_TRUE(HashNear(results[i][0], ref::Hash21Raw({in[0], in[1]})));
  }
}

TEST_F(HashNoiseTest, Hash22) {
  ASSERT_TRUE(BuildProbe("R.xy = hash22(A.xy);"));
  const auto results = RunProbe(kHashPoints);
  for (size_t i = 0; i < kHashPoints.size(); ++i) {
    SCOPED_TRACE(kHashPoints[i].name);
    const Rgba& in = kHashPoints[i].a;
    const ref::V2 raw = ref::Hash22Raw({in[0], in[1]});
    EXPECT_TRUE(HashNear(results[i][0], raw.x));
    EXPECT_TRUE(HashNear(results[i][1], raw.y));
  }
}

TEST_F(HashNoiseTest, Hash32) {
  ASSERT_TRUE(BuildProbe("R.xyz = hash32(A.xy);"));
  const auto results = RunProbe(kHashPoints);
  for (size_t i = 0; i < kHashPoints.size(); ++i) {
    SCOPED_TRACE(kHashPoints[i].name);
    const Rgba& in = kHashPoints[i].a;
    const ref::V3 raw = ref::Hash32Raw({in[0], in[1]});
    EXPECT_TRUE(HashNear(results[i][0], raw.x));
    EXPECT_TRUE(HashNear(results[i][1], raw.y));
    EXPECT_TRUE(HashNear(results[i][2], raw.z));
  }
}

TEST_F(HashNoiseTest, HashesArePure) {
  // The same input on many pixels gives the same bits on every one of them.
  ASSERT_TRUE(BuildProbe("R = vec4(hash11(A.x), hash21(A.xy), hash22(A.xy).y, hash32(A.xy).z);"));
  const std::vector<ProbeCase> same(16, ProbeCase{"same point", {-17.25f, 42.5f, 0, 0}});
  const auto results = RunProbe(same);
  for (const Rgba& r : results) EXPECT_EQ(r, results[0]);
}

// Points on integer cell borders, and the direction in which a probe crosses them.
struct BorderCase {
  const char* name;
  float x, y, dx, dy;
  bool latticePoint;
};
const BorderCase kCellBorders[] = {
    {"vertical border", 5.0f, 2.3f, 1.0f, 0.0f, false},
    {"negative vertical border", -3.0f, 0.7f, 1.0f, 0.0f, false},
    {"horizontal border", 1.4f, 8.0f, 0.0f, 1.0f, false},
    {"negative horizontal border", 11.6f, -2.0f, 0.0f, 1.0f, false},
    {"corner, diagonal", 2.0f, -6.0f, 1.0f, 1.0f, true},
    {"origin, diagonal", 0.0f, 0.0f, 1.0f, 1.0f, true},
};

TEST_F(HashNoiseTest, VnoiseIsContinuousAcrossCellBorders) {
  ASSERT_TRUE(
      BuildProbe("R.x = vnoise(A.xy - A.zw); R.y = vnoise(A.xy + A.zw); R.z = vnoise(A.xy);"
                 " R.w = hash21(floor(A.xy));"));
  constexpr float kStep = 1e-3f;
  std::vector<ProbeCase> cases;
  for (const BorderCase& c : kCellBorders)
    cases.push_back({c.name, {c.x, c.y, c.dx * kStep, c.dy * kStep}});
  const auto results = RunProbe(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Both cells read the same corner values and the blend is flat at the border, so
    // the two sides meet to second order in the step.
    EXPECT_NEAR(results[i][0], results[i][1], 1e-4f);
    // On a lattice point the noise is that corner's hash.
    if (kCellBorders[i].latticePoint) {
      EXPECT_EQ(results[i][2], results[i][3]);
    }
  }
}

TEST_F(HashNoiseTest, VnoiseBlendsTheFourCorners) {
  ASSERT_TRUE(BuildProbe("R.x = vnoise(A.xy);"));
  const std::vector<ProbeCase> cases = {{"cell interior", {3.25f, 7.6f, 0, 0}},
                                        {"negative cell", {-4.8f, -0.3f, 0, 0}},
                                        {"near a corner", {10.01f, 2.97f, 0, 0}},
                                        {"middle of a cell", {0.5f, 0.5f, 0, 0}}};
  const auto results = RunProbe(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_NEAR(results[i][0], ref::Vnoise({cases[i].a[0], cases[i].a[1]}), 5e-3f);
    EXPECT_GE(results[i][0], 0.0f);
    EXPECT_LE(results[i][0], 1.0f);
  }
}

// A spread of sample points, the same on every run.
std::vector<ProbeCase> SamplePoints(int count, float scale) {
  std::vector<ProbeCase> points;
  uint32_t state = 12345u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  };
  for (int i = 0; i < count; ++i) {
    const float x = (next() - 0.5f) * scale;
    const float y = (next() - 0.5f) * scale;
    const float z = (next() - 0.5f) * scale;
    points.push_back({"sample point", {x, y, z, 0.0f}});
  }
  return points;
}

TEST_F(HashNoiseTest, SnoiseFollowsTheSimplexFormulaWithinItsRange) {
  ASSERT_TRUE(BuildProbe("R.x = snoise(A.xyz);"));
  const auto points = SamplePoints(256, 40.0f);
  const auto results = RunProbe(points);
  float low = 1.0f;
  float high = -1.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    const Rgba& p = points[i].a;
    const float value = results[i][0];
    EXPECT_NEAR(value, ref::Snoise({p[0], p[1], p[2]}), 1e-3f)
        << "at " << p[0] << ", " << p[1] << ", " << p[2];
    EXPECT_GE(value, -1.0f);
    EXPECT_LE(value, 1.0f);
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // Not a constant or a squashed copy.
  EXPECT_LT(low, -0.4f);
  EXPECT_GT(high, 0.4f);
}

TEST_F(HashNoiseTest, FractalSumsFollowTheirOctavesWithinTheUnitRange) {
  struct Case {
    const char* name;
    const char* body;
    float (*expected)(const Rgba& p);
    float tolerance;
    float share;  // of the samples that must be within tolerance
  };
  // fbm2 inherits the hashes' last-bit freedom through vnoise: where a corner hash lies
  // within a few ulps of a whole number, the GPU's fract may wrap where the C++ one does
  // not, and that corner jumps. So a few fbm2 samples may stray; a wrong octave, rotation
  // or normalisation moves nearly all of them.
  const Case kCases[] = {
      {"fbm2", "R.x = fbm2(A.xy);",
       [](const Rgba& p) {
         return ref::Fbm2({p[0], p[1]});
       },
       5e-3f, 0.95f},
      {"fbm3", "R.x = fbm3(A.xyz);",
       [](const Rgba& p) {
         return ref::Fbm3({p[0], p[1], p[2]});
       },
       1e-3f, 1.0f},
  };
  const auto points = SamplePoints(256, 30.0f);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(BuildProbe(c.body));
    const auto results = RunProbe(points);
    float low = 1.0f;
    float high = 0.0f;
    size_t near = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const float value = results[i][0];
      if (std::fabs(value - c.expected(points[i].a)) <= c.tolerance) ++near;
      EXPECT_GE(value, 0.0f);
      EXPECT_LE(value, 1.0f);
      low = std::min(low, value);
      high = std::max(high, value);
    }
    EXPECT_GE(float(near), c.share * float(points.size()));
    EXPECT_LT(low, 0.35f);
    EXPECT_GT(high, 0.65f);
  }
}

}  // namespace
}  // namespace noxtest
