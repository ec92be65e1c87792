// The guarded built-ins, reached the way effect code reaches them: by the built-in name,
// which the composition redirects. Every case here is one where the plain built-in is
// undefined or differs, so a missing redirect or guard shows.
#include <cmath>
#include <vector>

#include "ShaderProbe.h"

namespace noxtest {
namespace {

constexpr float kPi = 3.14159265358979f;

class SafeMathTest : public ShaderProbeTest {};

// One scalar case for all the overloads: edges a and b, position x, and the single answer each
// form must give.
struct SmoothstepCase {
  const char* name;
  float a, b, x;
  float expected;
};

const SmoothstepCase kSmoothstepCases[] = {
    {"ordinary, inside", 0.0f, 1.0f, 0.25f, 0.15625f},
    {"ordinary, below", 0.2f, 0.6f, 0.1f, 0.0f},
    {"ordinary, above", 0.2f, 0.6f, 0.7f, 1.0f},
    {"equal edges, below", 0.5f, 0.5f, 0.4f, 0.0f},
    {"equal edges, at the edge", 0.5f, 0.5f, 0.5f, 1.0f},
    {"equal edges, above", 0.5f, 0.5f, 0.6f, 1.0f},
    {"equal zero edges, at zero", 0.0f, 0.0f, 0.0f, 1.0f},
    {"reversed edges, at the lower edge", 0.8f, 0.2f, 0.2f, 1.0f},
    {"reversed edges, at the upper edge", 0.8f, 0.2f, 0.8f, 0.0f},
    {"reversed edges, halfway", 0.8f, 0.2f, 0.5f, 0.5f},
    {"reversed edges, below both", 0.8f, 0.2f, 0.0f, 1.0f},
    {"reversed edges, above both", 0.8f, 0.2f, 1.0f, 0.0f},
};

// Seven overload calls share one four-channel result. Four go to R and three overwrite B, which is
// a plain local in the probe; the last statement averages x, y and z of the two, while w passes
// through with factor 1. When the forms agree, each channel equals the scalar answer. The vec2 and
// vec4 calls that hold zeros elsewhere read back the component carrying A.z, so an answer taken
// from the wrong component can show.
TEST_F(SafeMathTest, SmoothstepInEveryForm) {
  // Float form, float edges with vector x, vector edges with vector x.
  ASSERT_TRUE(
      BuildProbe("R.x = smoothstep(A.x, A.y, A.z);"
                 " R.y = smoothstep(A.x, A.y, vec2(0.0, A.z)).y;"
                 " R.z = smoothstep(A.x, A.y, vec4(0.0, 0.0, A.z, 0.0)).z;"
                 " R.w = smoothstep(vec3(A.x), vec3(A.y), vec3(A.z)).z;"
                 " B.x = smoothstep(A.x, A.y, vec3(A.z)).x;"
                 " B.y = smoothstep(vec2(A.x), vec2(A.y), vec2(A.z)).y;"
                 " B.z = smoothstep(vec4(A.x), vec4(A.y), vec4(A.z)).w;"
                 " R = (R + vec4(B.xyz, 0.0)) * vec4(0.5, 0.5, 0.5, 1.0);"));
  std::vector<ProbeCase> cases;
  for (const auto& c : kSmoothstepCases) cases.push_back({c.name, {c.a, c.b, c.x, 0}});
  const auto results = RunProbe(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const float e = kSmoothstepCases[i].expected;
    EXPECT_TRUE(RgbaNear(results[i], {e, e, e, e}, 1e-6f));
  }
}

struct VectorCase {
  const char* name;
  Rgba v;
  Rgba expected;
};

TEST_F(SafeMathTest, NormalizeOfZeroFallsBackPerSize) {
  struct Form {
    const char* name;
    const char* body;
    // Number of components the body writes, and so the number of channels compared.
    int size;
  };
  const Form kForms[] = {{"vec2", "R.xy = normalize(A.xy);", 2},
                         {"vec3", "R.xyz = normalize(A.xyz);", 3},
                         {"vec4", "R = normalize(A);", 4}};
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    ASSERT_TRUE(BuildProbe(form.body));
    // A degenerate vec3 is a normal, so it faces the viewer; the other sizes give zero.
    const Rgba zeroAnswer = form.size == 3 ? Rgba{0, 0, 1, 0} : Rgba{0, 0, 0, 0};
    // A vector of n equal positive components v has length v * sqrt(n), so each normalizes to 1 /
    // sqrt(n) whatever v is: about 0.7071, 0.5774 and 0.5 for two, three and four components.
    const float inv = 1.0f / std::sqrt(float(form.size));
    // Built inside the loop because the zero answer and the diagonal depend on the size. A
    // component of 1e-21 squares to 1e-42, below the smallest normal float, so that vector must
    // take the fallback although it is not exactly zero.
    const std::vector<VectorCase> cases = {
        {"zero", {0, 0, 0, 0}, zeroAnswer},
        {"negative zero", {-0.0f, -0.0f, -0.0f, -0.0f}, zeroAnswer},
        {"below the length threshold", {1e-21f, 0, 0, 0}, zeroAnswer},
        {"unit diagonal",
         {2.5f, 2.5f, 2.5f, 2.5f},
         {inv, inv, form.size > 2 ? inv : 0.0f, form.size > 3 ? inv : 0.0f}},
        {"axis", {0, -7.0f, 0, 0}, {0, -1.0f, 0, 0}},
    };
    std::vector<ProbeCase> probes;
    for (const auto& c : cases) probes.push_back({c.name, c.v});
    const auto results = RunProbe(probes);
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      EXPECT_TRUE(RgbaNear(results[i], cases[i].expected, 1e-6f, form.size));
    }
  }
}

// pow, log, log2 and sqrt of non-positive input work on the clamped argument.
struct PowerCase {
  const char* name;
  float x, y;
};

// A base at or below zero is expected to act as 1e-30, so -8 to a third gives 1e-10 and not -2,
// and zero to the zeroth gives 1. A negative exponent has to stay small here: -0.1 gives 1000,
// while -2 would give 1e60, beyond the range of a float.
const PowerCase kPowerCases[] = {
    {"zero to the second", 0.0f, 2.0f},
    {"zero to the zeroth", 0.0f, 0.0f},
    {"negative to a half", -1.0f, 0.5f},
    {"negative to a third", -8.0f, 1.0f / 3.0f},
    {"negative to a negative", -2.0f, -0.1f},
    {"ordinary", 2.0f, 3.0f},
    {"fraction", 4.0f, 0.5f},
};

float Guarded(float x, float floor) { return std::max(x, floor); }

TEST_F(SafeMathTest, PowLogSqrtOfZeroAndNegativeInput) {
  ASSERT_TRUE(BuildProbe("R = vec4(pow(A.x, A.y), log(A.x), log2(A.x), sqrt(A.x));"));
  std::vector<ProbeCase> cases;
  for (const auto& c : kPowerCases) cases.push_back({c.name, {c.x, c.y, 0, 0}});
  const auto results = RunProbe(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const PowerCase& c = kPowerCases[i];
    const double base = Guarded(c.x, 1e-30f);
    // At the floor log is about -69.08 and log2 about -99.66, large but finite. sqrt is clamped at
    // zero instead, where it is already defined.
    const double expected[4] = {std::pow(base, double(c.y)), std::log(base), std::log2(base),
                                std::sqrt(double(std::max(c.x, 0.0f)))};
    for (int k = 0; k < 4; ++k) {
      ASSERT_FALSE(std::isnan(results[i][size_t(k)])) << "component " << k;
      // The tolerance is relative above magnitude 1 and absolute below it: 0.02 for an expected
      // 1000, but 2e-5 for an expected 1e-10.
      EXPECT_NEAR(results[i][size_t(k)], expected[k], 2e-5 * std::max(1.0, std::fabs(expected[k])))
          << "component " << k;
    }
  }
}

TEST_F(SafeMathTest, VectorFormsGuardEveryComponent) {
  struct Form {
    const char* name;
    const char* body;
    // Gives the answer for one component from that component's own x and y; the log and sqrt forms
    // ignore y.
    double (*expected)(double x, double y);
  };
  const Form kForms[] = {
      {"pow vec2", "R.xy = pow(A.xy, B.xy);",
       [](double x, double y) { return std::pow(std::max(x, 1e-30), y); }},
      {"pow vec3", "R.xyz = pow(A.xyz, B.xyz);",
       [](double x, double y) { return std::pow(std::max(x, 1e-30), y); }},
      {"pow vec4", "R = pow(A, B);",
       [](double x, double y) { return std::pow(std::max(x, 1e-30), y); }},
      {"log vec3", "R.xyz = log(A.xyz);",
       [](double x, double) { return std::log(std::max(x, 1e-30)); }},
      {"log2 vec3", "R.xyz = log2(A.xyz);",
       [](double x, double) { return std::log2(std::max(x, 1e-30)); }},
      {"sqrt vec2", "R.xy = sqrt(A.xy);",
       [](double x, double) { return std::sqrt(std::max(x, 0.0)); }},
      {"sqrt vec3", "R.xyz = sqrt(A.xyz);",
       [](double x, double) { return std::sqrt(std::max(x, 0.0)); }},
      {"sqrt vec4", "R = sqrt(A);", [](double x, double) { return std::sqrt(std::max(x, 0.0)); }},
  };
  // The mixed row puts clamped and valid components side by side: sqrt must give 0, 0, 2, 0, so a
  // guard decided by one component for the whole vector fails. The positive row shows that valid
  // input is left alone, as 9 to a half is still 3.
  const std::vector<ProbeCase> cases = {
      {"mixed signs", {-1.0f, 0.0f, 4.0f, -0.5f}, {0.5f, 2.0f, 0.5f, 3.0f}},
      {"all positive", {0.25f, 9.0f, 1.0f, 2.0f}, {2.0f, 0.5f, 7.0f, -1.0f}},
  };
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    ASSERT_TRUE(BuildProbe(form.body));
    const auto results = RunProbe(cases);
    // The size is read from the last character of the name, '3' - '0' = 3 for "pow vec3", so the
    // name of a new form must end in its component count.
    const int size = form.name[std::char_traits<char>::length(form.name) - 1] - '0';
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      for (int k = 0; k < size; ++k) {
        const double e = form.expected(cases[i].a[size_t(k)], cases[i].b[size_t(k)]);
        EXPECT_NEAR(results[i][size_t(k)], e, 2e-5 * std::max(1.0, std::fabs(e)))
            << "component " << k;
      }
    }
  }
}

TEST_F(SafeMathTest, AtanOfTheOrigin) {
  ASSERT_TRUE(BuildProbe("R.x = atan(A.x, A.y); R.y = atan(A.x);"));
  struct Case {
    const char* name;
    float y, x;
    float expected2, expected1;
  };
  // A plain two-argument arctangent would give 3/4 pi for (1e-21, -1e-21); below the threshold
  // zero is expected instead. The one-argument form sees y alone, hence -pi/4 where the
  // two-argument form gives -pi/2.
  const Case kCases[] = {
      {"origin", 0.0f, 0.0f, 0.0f, 0.0f},
      {"negative zeros", -0.0f, -0.0f, 0.0f, 0.0f},
      {"below the threshold", 1e-21f, -1e-21f, 0.0f, 1e-21f},
      {"diagonal", 1.0f, 1.0f, kPi / 4.0f, kPi / 4.0f},
      {"negative x axis", 0.0f, -1.0f, kPi, 0.0f},
      {"negative y axis", -1.0f, 0.0f, -kPi / 2.0f, -kPi / 4.0f},
  };
  std::vector<ProbeCase> cases;
  // y goes first, to match atan(A.x, A.y) in the body.
  for (const Case& c : kCases) cases.push_back({c.name, {c.y, c.x, 0, 0}});
  const auto results = RunProbe(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_NEAR(results[i][0], kCases[i].expected2, 1e-5f);
    EXPECT_NEAR(results[i][1], kCases[i].expected1, 1e-5f);
  }
}

TEST_F(SafeMathTest, InversesqrtIsNotRedirected) {
  // The "sqrt" inside inversesqrt is no call of sqrt; rewritten, the program would not
  // compile. A spaced call of sqrt is one, and an explicit fx call stays as written.
  ASSERT_TRUE(BuildProbe("R.x = inversesqrt(A.x); R.y = sqrt (A.x); R.z = fxSqrt(A.x);"));
  const auto results = RunProbe({{"four", {4.0f, 0, 0, 0}}, {"negative", {-4.0f, 0, 0, 0}}});
  EXPECT_NEAR(results[0][0], 0.5f, 1e-6f);
  EXPECT_NEAR(results[0][1], 2.0f, 1e-6f);
  // For -4 the x channel is left unchecked, because inversesqrt is undefined there.
  EXPECT_EQ(results[1][1], 0.0f);
  EXPECT_EQ(results[1][2], 0.0f);
}

}  // namespace
}  // namespace noxtest
