// The Studio 3D look with relief, checked point by point against its formulas written
// once more in C++: the dome normal from the wide and luma gradients, the three lights,
// the clear coat, the occlusion, the tone map and the vivid mix, and the drop shadow's
// direction. The mask fields here are linear ramps, which the texture's linear filter
// reproduces exactly between texel centres, so the C++ side can evaluate the field
// anywhere in the interior without a texture.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "ShaderProbe.h"

namespace noxtest {
namespace {

constexpr int kField = 16;

struct V3f {
  float x, y, z;
};

V3f Add(V3f a, V3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3f Mul(V3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3f Mul(V3f a, V3f b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
float Dot(V3f a, V3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3f Normalize(V3f v) { return Mul(v, 1.0f / std::sqrt(Dot(v, v))); }
float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
float Smooth(float a, float b, float x) {
  const float t = Clamp01((x - a) / (b - a));
  return t * t * (3.0f - 2.0f * t);
}
V3f Mix(V3f a, V3f b, float t) { return Add(Mul(a, 1.0f - t), Mul(b, t)); }

// A mask field whose four channels are planes over uv.
struct Ramp {
  float r[3], g[3], b[3], a[3];  // value at (0, 0), slope along u, slope along v
  Rgba At(float u, float v) const {
    return {r[0] + r[1] * u + r[2] * v, g[0] + g[1] * u + g[2] * v, b[0] + b[1] * u + b[2] * v,
            a[0] + a[1] * u + a[2] * v};
  }
};

// The body layer of the look (no edge tube, no shadow) over a field without body
// velocity: the key light stands still.
Rgba BodyLayer(const Ramp& field, float u, float v, const Rgba& fx, float relief) {
  const float e = 2.0f / kField;
  const Rgba F = field.At(u, v);
  const Rgba x1 = field.At(u + e, v), x0 = field.At(u - e, v);
  const Rgba y1 = field.At(u, v + e), y0 = field.At(u, v - e);
  auto body = [](const Rgba& f) { return 0.65f * f[2] + 0.35f * f[1]; };
  const float gBx = body(x1) - body(x0), gBy = body(y1) - body(y0);
  const float inside = F[0] >= 0.2f ? 1.0f : 0.0f;
  const float gLx = (x1[3] - x0[3]) * inside, gLy = (y1[3] - y0[3]) * inside;
  const V3f n =
      Normalize({-(gBx * 7.5f + gLx * 2.2f) * relief, -(gBy * 7.5f + gLy * 2.2f) * relief, 1.0f});

  const V3f c = fx[3] > 1e-4f ? V3f{fx[0] / fx[3], fx[1] / fx[3], fx[2] / fx[3]} : V3f{0, 0, 0};
  const float cm = std::max(c.x, std::max(c.y, c.z));
  const V3f hue = cm > 1e-3f ? Mul(c, 1.0f / cm) : V3f{1, 1, 1};

  const V3f key = Normalize({-0.45f, 0.62f, 0.62f});
  const V3f rim = Normalize({0.75f, 0.25f, -0.35f});
  const V3f fill = Normalize({0.5f, -0.3f, 0.8f});
  const V3f half = Normalize(Add(key, {0, 0, 1}));
  const float dk = std::max(Dot(n, key), 0.0f);
  const float df = std::max(Dot(n, fill), 0.0f);
  const float wrap = Clamp01((Dot(n, rim) + 0.55f) / 1.55f);
  const float fres = std::pow(std::max(1.0f - std::max(n.z, 0.0f), 1e-30f), 2.5f);
  const float facing = std::max(std::max(Dot(n, half), 0.0f), 1e-30f);
  const float coat = std::pow(facing, 110.0f);
  const float broad = std::pow(facing, 14.0f);
  const float ao = 0.55f + 0.45f * Smooth(0.45f, 0.92f, F[2]);

  const V3f light =
      Add(Add(Mul(V3f{1.0f, 0.96f, 0.9f}, dk), Mul(V3f{0.75f, 0.85f, 1.0f}, df * 0.28f)),
          V3f{0.4f, 0.4f, 0.4f});
  V3f lit = Mul(Mul(c, light), ao);
  lit = Add(lit, Mul(V3f{1.0f, 0.97f, 0.92f}, coat * 0.95f + broad * 0.18f));
  lit = Add(lit, Mul(Mix({0.65f, 0.8f, 1.0f}, hue, 0.65f), fres * wrap * 0.9f));
  lit = {1.0f - std::exp(-lit.x * 1.7f), 1.0f - std::exp(-lit.y * 1.7f),
         1.0f - std::exp(-lit.z * 1.7f)};
  const float grey = Dot(lit, {0.299f, 0.587f, 0.114f});
  lit = Mix({grey, grey, grey}, lit, 1.18f);
  const V3f out = Mul(Mix(c, lit, Clamp01(relief * 1.1f)), fx[3]);
  return {out.x, out.y, out.z, fx[3]};
}

// The drop and contact shadow's coverage under a transparent picture.
float Shadow(const Ramp& field, float u, float v, float strength) {
  const float drop = Smooth(0.05f, 0.55f, field.At(u - 0.02f, v + 0.032f)[2]);
  const float contact = Smooth(0.3f, 0.6f, field.At(u - 0.004f, v + 0.006f)[2]);
  return std::min(std::max((drop * 0.55f + contact * 0.35f) * strength, 0.0f), 0.9f);
}

std::vector<Rgba> Texels(const Ramp& ramp) {
  std::vector<Rgba> texels;
  for (int y = 0; y < kField; ++y)
    for (int x = 0; x < kField; ++x)
      texels.push_back(ramp.At((float(x) + 0.5f) / kField, (float(y) + 0.5f) / kField));
  return texels;
}

class Studio3DReferenceTest : public ShaderProbeTest {
 protected:
  void SetUp() override {
    ShaderProbeTest::SetUp();
    SetUniform("fieldTexel", 1.0f / kField, 1.0f / kField);
  }
};

// A fully masked body whose wide blur stays far from the outline tube's level, so the
// tube draws nothing and only the lit body layer remains.
const Ramp kBody = {
    {1.0f, 0.0f, 0.0f}, {0.55f, 0.3f, -0.2f}, {0.78f, 0.12f, 0.08f}, {0.3f, 0.4f, 0.2f}};

TEST_F(Studio3DReferenceTest, LitBodyMatchesItsFormulas) {
  SetTexture("maskField", kField, kField, Texels(kBody));
  ASSERT_TRUE(BuildProbe("R = make3DPM(A, B.xy, B.z, 0.0, 0.0);"));
  struct Point {
    float u, v;
  };
  const Point points[] = {{0.3f, 0.4f}, {0.5f, 0.5f}, {0.7f, 0.25f}, {0.22f, 0.78f}};
  const Rgba colours[] = {{0.5f, 0.5f, 0.5f, 1.0f},
                          {0.9f, 0.1f, 0.3f, 1.0f},
                          {0.05f, 0.3f, 0.2f, 0.5f},
                          {1.0f, 1.0f, 1.0f, 1.0f}};
  const float reliefs[] = {0.3f, 0.9f, 1.4f};
  std::vector<ProbeCase> cases;
  std::vector<std::string> names;
  names.reserve(std::size(points) * std::size(colours) * std::size(reliefs));
  for (const Point& p : points)
    for (const Rgba& c : colours)
      for (float relief : reliefs) {
        names.push_back("at (" + std::to_string(p.u) + ", " + std::to_string(p.v) + ") relief " +
                        std::to_string(relief));
        cases.push_back({names.back().c_str(), c, {p.u, p.v, relief, 0.0f}});
      }
  const std::vector<Rgba> results = RunProbe(cases);
  ASSERT_EQ(results.size(), cases.size());
  int shaded = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Rgba expected = BodyLayer(kBody, cases[i].b[0], cases[i].b[1], cases[i].a, cases[i].b[2]);
    EXPECT_TRUE(RgbaNear(results[i], expected, 2e-3f)) << names[i];
    if (!RgbaNear(expected, cases[i].a, 0.05f, 3)) ++shaded;
  }
  // The table means something only if the light actually moves the colours.
  EXPECT_GT(shaded, int(cases.size()) / 2);
}

TEST_F(Studio3DReferenceTest, ShadowFallsDownAndToTheRight) {
  // The wide blur rises towards the lower right, along the shadow's offsets, through
  // both shadow ramps.
  const Ramp ramp = {{1.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.55f, 0.3f, -0.5f}, {0.5f, 0, 0}};
  SetTexture("maskField", kField, kField, Texels(ramp));
  ASSERT_TRUE(BuildProbe("R = make3DPM(A, B.xy, 0.0, 0.0, B.w);"));
  std::vector<ProbeCase> cases;
  const float points[][2] = {{0.3f, 0.3f}, {0.5f, 0.5f}, {0.6f, 0.4f}, {0.4f, 0.6f}};
  for (const auto& p : points)
    for (float strength : {0.35f, 0.7f})
      cases.push_back({"shadow", {0, 0, 0, 0}, {p[0], p[1], 0, strength}});
  const std::vector<Rgba> results = RunProbe(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    const float expected = Shadow(ramp, cases[i].b[0], cases[i].b[1], cases[i].b[3]);
    const float mirrored =
        Shadow(ramp, cases[i].b[0] + 0.04f, cases[i].b[1] - 0.064f, cases[i].b[3]);
    EXPECT_TRUE(RgbaNear(results[i], {0, 0, 0, expected}, 1e-4f))
        << "at " << cases[i].b[0] << ", " << cases[i].b[1] << " strength " << cases[i].b[3];
    EXPECT_GT(std::fabs(expected - mirrored), 0.01f) << "the case tells the direction";
  }
}

}  // namespace
}  // namespace noxtest
