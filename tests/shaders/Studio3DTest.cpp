// The Studio 3D looks and the P-space physics helpers, over hand-made mask fields.
#include <cmath>
#include <vector>

#include "ShaderProbe.h"

namespace noxtest {
namespace {

constexpr int kField = 16;

class Studio3DTest : public ShaderProbeTest {
 protected:
  void SetUp() override {
    ShaderProbeTest::SetUp();
    SetUniform("fieldTexel", 1.0f / kField, 1.0f / kField);
  }

  // The same mask-field value everywhere: every gradient is zero.
  void FlatField(const Rgba& value) { SetUniformTexture("maskField", kField, kField, value); }

  // A fully masked dome: the blurs fall off from the centre, luma varies, so every
  // gradient of the looks is non-zero away from the centre.
  void DomeField() {
    std::vector<Rgba> texels;
    for (int y = 0; y < kField; ++y) {
      for (int x = 0; x < kField; ++x) {
        const float u = (float(x) + 0.5f) / kField - 0.5f;
        const float v = (float(y) + 0.5f) / kField - 0.5f;
        const float d = std::sqrt(u * u + v * v);
        texels.push_back({1.0f, 1.0f - d, 1.0f - 1.5f * d, 0.5f + 0.4f * u});
      }
    }
    SetTexture("maskField", kField, kField, texels);
  }
};

// Straight colours the looks are applied to.
const std::vector<ProbeCase> kColours = {
    {"grey", {0.5f, 0.5f, 0.5f, 1.0f}},
    {"saturated", {0.9f, 0.1f, 0.3f, 1.0f}},
    {"black", {0.0f, 0.0f, 0.0f, 1.0f}},
    {"white", {1.0f, 1.0f, 1.0f, 1.0f}},
};

// Probe bodies see the case colour in A and a field position in B.xy.
std::vector<ProbeCase> At(float u, float v) {
  std::vector<ProbeCase> cases = kColours;
  for (auto& c : cases) c.b = {u, v, 0, 0};
  return cases;
}

TEST_F(Studio3DTest, Vol3DKeepsTheColourWhereItHasNothingToDo) {
  struct Case {
    const char* name;
    float amount;
    bool dome;
    Rgba flat;
  };
  const Case kCases[] = {
      {"amount 0.001 on a shaped field", 0.001f, true, {}},
      {"amount 0 on a shaped field", 0.0f, true, {}},
      {"negative amount", -1.0f, true, {}},
      {"outside the subject", 1.0f, false, {0, 0, 0, 0}},
      // A flat, fully masked region: diffuse exactly 1, no rim, no specular, no occlusion.
      {"flat and fully masked", 1.0f, false, {1.0f, 1.0f, 1.0f, 0.5f}},
      {"flat, fully masked, bright luma", 1.0f, false, {1.0f, 1.0f, 1.0f, 1.0f}},
  };
  ASSERT_TRUE(BuildProbe("R = vec4(vol3D(A.rgb, B.xy, B.z), 1.0);"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.dome)
      DomeField();
    else
      FlatField(c.flat);
    auto cases = At(0.3f, 0.7f);
    for (auto& probe : cases) probe.b[2] = c.amount;
    const auto results = RunProbe(cases);
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_TRUE(RgbaNear(results[i], cases[i].a, 1e-6f, 3)) << cases[i].name;
  }
}

TEST_F(Studio3DTest, Vol3DShadesAShapedBody) {
  // The counterpart of the cases above: on the dome the same call does change colour.
  DomeField();
  ASSERT_TRUE(BuildProbe("R = vec4(vol3D(A.rgb, B.xy, 1.0), 1.0);"));
  const auto results = RunProbe(At(0.3f, 0.7f));
  EXPECT_FALSE(RgbaNear(results[0], kColours[0].a, 1e-3f, 3));
}

TEST_F(Studio3DTest, Vol3DPMKeepsAlpha) {
  DomeField();
  ASSERT_TRUE(BuildProbe("R = vol3DPM(A, B.xy, 1.0);"));
  const std::vector<ProbeCase> cases = {{"half", {0.2f, 0.1f, 0.3f, 0.5f}, {0.3f, 0.7f, 0, 0}},
                                        {"empty", {0, 0, 0, 0}, {0.3f, 0.7f, 0, 0}}};
  const auto results = RunProbe(cases);
  EXPECT_FLOAT_EQ(results[0][3], 0.5f);
  EXPECT_TRUE(RgbaNear(results[1], {0, 0, 0, 0}, 0.0f));
}

TEST_F(Studio3DTest, Make3DPMWithoutReliefKeepsTheBodyLayer) {
  // Relief 0: the normal faces the viewer and the lit colour gets no weight. Over a
  // flat full mask (wide blur 1) no outline tube runs, so only the shadow can act.
  FlatField({1.0f, 1.0f, 1.0f, 0.5f});
  ASSERT_TRUE(BuildProbe("R = make3DPM(A, B.xy, 0.0, B.z, B.w);"));
  const std::vector<ProbeCase> cases = {
      {"opaque, no edge, no shadow", {0.2f, 0.4f, 0.6f, 1.0f}, {0.5f, 0.5f, 0.0f, 0.0f}},
      {"half covered, no edge, no shadow", {0.1f, 0.2f, 0.05f, 0.5f}, {0.5f, 0.5f, 0.0f, 0.0f}},
      {"opaque, edge and shadow", {0.2f, 0.4f, 0.6f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}},
      {"half covered, shadow", {0.1f, 0.2f, 0.05f, 0.5f}, {0.5f, 0.5f, 1.0f, 1.0f}},
      {"transparent, shadow", {0, 0, 0, 0}, {0.5f, 0.5f, 0.0f, 1.0f}},
  };
  const auto results = RunProbe(cases);
  EXPECT_TRUE(RgbaNear(results[0], cases[0].a, 1e-6f)) << cases[0].name;
  EXPECT_TRUE(RgbaNear(results[1], cases[1].a, 1e-6f)) << cases[1].name;
  // An opaque body casts nothing onto itself.
  EXPECT_TRUE(RgbaNear(results[2], cases[2].a, 1e-6f)) << cases[2].name;
  // The shadow (0.55 + 0.35 under a full mask, capped at 0.9) darkens nothing but adds
  // black coverage, weakened by (1 - alpha) twice.
  const float a = 0.5f;
  EXPECT_TRUE(RgbaNear(results[3], {0.1f, 0.2f, 0.05f, a + 0.9f * (1 - a) * (1 - a)}, 1e-5f))
      << cases[3].name;
  EXPECT_TRUE(RgbaNear(results[4], {0, 0, 0, 0.9f}, 1e-5f)) << cases[4].name;
}

TEST_F(Studio3DTest, Make3DPMWithoutReliefStillDrawsTheEdgeTube) {
  // A wide blur sitting on the tube's level (0.5 + 0.35 * 0.2) puts the tube over every
  // pixel.
  FlatField({1.0f, 1.0f, 0.57f, 0.5f});
  ASSERT_TRUE(BuildProbe("R = make3DPM(A, B.xy, 0.0, B.z, 0.0);"));
  const std::vector<ProbeCase> cases = {
      {"edge 1", {0.1f, 0.2f, 0.05f, 0.5f}, {0.5f, 0.5f, 1.0f, 0}},
      {"edge 0", {0.1f, 0.2f, 0.05f, 0.5f}, {0.5f, 0.5f, 0.0f, 0}},
  };
  const auto results = RunProbe(cases);
  EXPECT_NEAR(results[0][3], 1.0f, 1e-5f);
  EXPECT_FALSE(RgbaNear(results[0], cases[0].a, 1e-3f, 3));
  EXPECT_TRUE(RgbaNear(results[1], cases[1].a, 1e-6f));
}

TEST_F(Studio3DTest, RimTube3FollowsTheWideBlurLevel) {
  // Flat field at the followed level (inset 0.35), no lumps: w = 1, the normal faces
  // the viewer, full coverage; the colour is then the closed form below.
  FlatField({1.0f, 1.0f, 0.57f, 0.5f});
  ASSERT_TRUE(BuildProbe(
      "R = rimTube3(B.xy, A.x, vec3(0.2, 0.1, 0.0), vec3(0.4, 0.8, 0.6), vec3(1.0), A.y, 0.35,"
      " 0.0);"));
  struct Case {
    const char* name;
    float width, gloss;
    bool drawn;
  };
  const Case kCases[] = {
      {"width 0.001 draws nothing", 0.001f, 0.9f, false},
      {"width 0 draws nothing", 0.0f, 0.9f, false},
      {"negative width draws nothing", -1.0f, 0.9f, false},
      {"thin tube", 0.002f, 0.9f, true},
      {"wide matte tube", 1.0f, 0.0f, true},
  };
  std::vector<ProbeCase> cases;
  for (const Case& c : kCases)
    cases.push_back({c.name, {c.width, c.gloss, 0, 0}, {0.5f, 0.5f, 0, 0}});
  const auto results = RunProbe(cases);

  const float ldLength = std::sqrt(0.4f * 0.4f + 0.6f * 0.6f + 0.7f * 0.7f);
  const float ldz = 0.7f / ldLength;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    if (!kCases[i].drawn) {
      EXPECT_TRUE(RgbaNear(results[i], {0, 0, 0, 0}, 0.0f));
      continue;
    }
    const float gloss = kCases[i].gloss;
    const float df = ldz;
    const float sp = std::pow(ldz, 20.0f + 60.0f * gloss);
    Rgba expected;
    const float c0[3] = {0.2f, 0.1f, 0.0f};
    const float c1[3] = {0.4f, 0.8f, 0.6f};
    for (int k = 0; k < 3; ++k)
      expected[size_t(k)] =
          (c0[k] + (c1[k] - c0[k]) * df) * (0.45f + 0.7f * df) + sp * (0.4f + gloss);
    expected[3] = 1.0f;
    EXPECT_TRUE(RgbaNear(results[i], expected, 1e-4f));
  }
}

TEST_F(Studio3DTest, PhysicsInPSpace) {
  SetUniformTexture("physField", 4, 4, {0.1f, -0.2f, 0.03f, 0.04f});
  SetUniform("Inertia", 0.5f);
  ASSERT_TRUE(BuildProbe("R.xy = bodyVelP(A.xy); R.zw = inertiaP(A.xy);"));
  // The probe target is one row of pixels, so its aspect is the number of cases.
  const std::vector<ProbeCase> cases = {{"centre", {0.5f, 0.5f, 0, 0}},
                                        {"outside", {-3.0f, 9.0f, 0, 0}}};
  const float aspect = float(cases.size());
  const auto results = RunProbe(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(RgbaNear(results[i],
                         {0.1f * 1.6f * aspect, -0.2f * 1.6f, 0.03f * aspect * 0.5f, 0.04f * 0.5f},
                         1e-5f));
  }
}

}  // namespace
}  // namespace noxtest
