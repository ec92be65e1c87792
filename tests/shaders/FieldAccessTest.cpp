// Sampling accessors, the subject mask and the field gradient of the shared library.
#include <string>
#include <vector>

#include "ShaderProbe.h"

namespace noxtest {
namespace {

class FieldAccessTest : public ShaderProbeTest {};

// A 2 x 2 texture whose four texels all differ in every channel; alpha stays well
// above zero so that straight colour is defined.
Rgba CornerTexel(int x, int y) {
  return {0.1f + 0.2f * float(x) + 0.4f * float(y), 0.05f + 0.3f * float(x), 0.6f - 0.2f * float(y),
          0.7f + 0.2f * float(x) + 0.1f * float(y)};
}

std::vector<Rgba> CornerTexture() {
  return {CornerTexel(0, 0), CornerTexel(1, 0), CornerTexel(0, 1), CornerTexel(1, 1)};
}

struct Access {
  const char* name;
  const char* sampler;
  const char* body;
  // Which channels of the texel the accessor answers, moved to R.x onwards.
  int first;
  int count;
  bool straight;  // divided by alpha
};

const Access kAccessors[] = {
    {"srcPM", "inputTexture", "R = srcPM(A.xy);", 0, 4, false},
    {"srcRGB", "inputTexture", "R.rgb = srcRGB(A.xy);", 0, 3, true},
    {"field", "maskField", "R = field(A.xy);", 0, 4, false},
    {"motionAt", "motionField", "R = motionAt(A.xy);", 0, 4, false},
    {"bodyVel", "physField", "R.xy = bodyVel(A.xy);", 0, 2, false},
    {"inertiaD", "physField", "R.xy = inertiaD(A.xy);", 2, 2, false},
};

struct ClampCase {
  const char* name;
  float u, v;
  int texelX, texelY;
};

// With clamped edges and linear filtering the value at the picture's very edge is the
// edge texel itself, so every coordinate beyond [0, 1] must give exactly that.
const ClampCase kClampCases[] = {
    {"left of and below", -0.5f, -2.0f, 0, 0},       {"right of and above", 1.5f, 3.0f, 1, 1},
    {"left of, above", -1.0f, 1.7f, 0, 1},           {"right of, below", 2.0f, -0.1f, 1, 0},
    {"bottom-left corner itself", 0.0f, 0.0f, 0, 0}, {"top-right corner itself", 1.0f, 1.0f, 1, 1},
};

TEST_F(FieldAccessTest, EveryAccessorClampsToTheNearestEdge) {
  for (const Access& access : kAccessors) {
    SCOPED_TRACE(access.name);
    SetTexture(access.sampler, 2, 2, CornerTexture());
    ASSERT_TRUE(BuildProbe(access.body));
    std::vector<ProbeCase> cases;
    for (const ClampCase& c : kClampCases) cases.push_back({c.name, {c.u, c.v, 0, 0}});
    const auto results = RunProbe(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      const Rgba texel = CornerTexel(kClampCases[i].texelX, kClampCases[i].texelY);
      Rgba expected = {0, 0, 0, 0};
      for (int k = 0; k < access.count; ++k) {
        const float v = texel[size_t(access.first + k)];
        expected[size_t(k)] = access.straight ? v / texel[3] : v;
      }
      EXPECT_TRUE(RgbaNear(results[i], expected, 1e-5f, access.count));
    }
  }
}

TEST_F(FieldAccessTest, AccessorsClampEvenOverWrappingTextures) {
  // The pipeline's textures clamp by themselves; over a repeating texture only the
  // accessor's own clamp keeps a read beyond the edge from wrapping round.
  std::vector<Rgba> texels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) texels.push_back(CornerTexel(x, y));
  for (const Access& access : kAccessors) {
    SCOPED_TRACE(access.name);
    SetTexture(access.sampler, 4, 4, texels);
    SetTextureWrap(access.sampler, GL_REPEAT);
    std::string body = access.body;
    const std::string call = "(A.xy)";
    // Same accessor once more, at the clamped coordinate, into B.
    std::string clamped = body;
    clamped.replace(clamped.find(call), call.size(), "(clamp(A.xy, 0.0, 1.0))");
    clamped.replace(0, 1, "B");
    ASSERT_TRUE(BuildProbe(clamped + " " + body + " R -= B;"));
    std::vector<ProbeCase> cases;
    for (const ClampCase& c : kClampCases) cases.push_back({c.name, {c.u, c.v, 0, 0}});
    const auto results = RunProbe(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      EXPECT_TRUE(RgbaNear(results[i], {0, 0, 0, 0}, 1e-6f, access.count));
    }
  }
}

TEST_F(FieldAccessTest, SrcPMReadsOnlyTheUsedPartOfTheInput) {
  // The picture fills the lower-left 2 x 2 of a 4 x 4 texture (maxUV one half); the rest
  // is other content of the allocation.
  const Rgba picture = {1, 0, 0, 1};
  const Rgba unused = {0, 0, 1, 1};
  std::vector<Rgba> texels(16, unused);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) texels[size_t(y * 4 + x)] = picture;
  SetTexture("inputTexture", 4, 4, texels);
  SetUniform("maxUV", 0.5f, 0.5f);
  ASSERT_TRUE(BuildProbe("R = srcPM(A.xy);"));
  const auto results = RunProbe({{"inside the picture", {0.25f, 0.25f, 0, 0}},
                                 {"picture centre", {0.5f, 0.5f, 0, 0}},
                                 {"beyond the picture clamps to its edge", {5.0f, 5.0f, 0, 0}},
                                 {"the picture's edge", {1.0f, 1.0f, 0, 0}}});
  EXPECT_TRUE(RgbaNear(results[0], picture, 1e-6f));
  EXPECT_TRUE(RgbaNear(results[1], picture, 1e-6f));
  // Reads stop at the centre of the picture's last texel: nothing of the unused part
  // is filtered in, also at uv 1 itself.
  EXPECT_TRUE(RgbaNear(results[2], picture, 1e-6f));
  EXPECT_TRUE(RgbaNear(results[3], picture, 1e-6f));
}

TEST_F(FieldAccessTest, SrcRGBIsBlackWhereAlphaVanishes) {
  struct Case {
    const char* name;
    Rgba texel;
    Rgba expected;
  };
  const Case kCases[] = {
      {"alpha zero", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"alpha at the threshold", {1e-4f, 1e-4f, 0.0f, 1e-4f}, {0, 0, 0, 0}},
      {"alpha below the threshold", {5e-5f, 2e-5f, 1e-5f, 5e-5f}, {0, 0, 0, 0}},
      {"alpha just above", {2e-4f, 1e-4f, 0.0f, 2e-4f}, {1.0f, 0.5f, 0.0f, 0}},
      {"half alpha", {0.25f, 0.5f, 0.1f, 0.5f}, {0.5f, 1.0f, 0.2f, 0}},
  };
  ASSERT_TRUE(BuildProbe("R.rgb = srcRGB(A.xy);"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUniformTexture("inputTexture", 1, 1, c.texel);
    const auto results = RunProbe({{c.name, {0.5f, 0.5f, 0, 0}}});
    EXPECT_TRUE(RgbaNear(results[0], c.expected, 1e-5f, 3));
  }
}

// Input pixels of the mask cases, sampled at their centres.
const Rgba kMaskInput[] = {
    {0.9f, 0.9f, 0.9f, 1.0f},     // bright, opaque
    {0.02f, 0.02f, 0.02f, 1.0f},  // dark, opaque
    {0.25f, 0.25f, 0.25f, 0.5f},  // mid grey (straight 0.5), half covered
    {0.0f, 0.0f, 0.0f, 0.0f},     // transparent
};

struct MaskCase {
  const char* name;
  float scope, maskSource, lumaKey;
  Rgba expected;  // per input pixel
};

const MaskCase kMaskCases[] = {
    {"full frame, alpha source", 0.0f, 0.0f, 0.12f, {1, 1, 1, 1}},
    {"full frame, luma key", 0.0f, 1.0f, 0.12f, {1, 1, 1, 1}},
    {"full frame, third source", 0.0f, 2.0f, 0.12f, {1, 1, 1, 1}},
    {"person, alpha", 1.0f, 0.0f, 0.12f, {1.0f, 1.0f, 0.5f, 0.0f}},
    {"person, luma key", 1.0f, 1.0f, 0.12f, {1.0f, 0.0f, 1.0f, 0.0f}},
    {"person, luma key at the grey's level", 1.0f, 1.0f, 0.5f, {1.0f, 0.0f, 0.5f, 0.0f}},
    {"person, third source", 1.0f, 2.0f, 0.12f, {1, 1, 1, 1}},
    {"person, source rounded from 0.4", 1.0f, 0.4f, 0.12f, {1.0f, 1.0f, 0.5f, 0.0f}},
    {"person, source rounded from 0.6", 1.0f, 0.6f, 0.12f, {1.0f, 0.0f, 1.0f, 0.0f}},
};

TEST_F(FieldAccessTest, MaskAtHonoursScopeAndSource) {
  SetTexture("inputTexture", 4, 1, {std::begin(kMaskInput), std::end(kMaskInput)});
  ASSERT_TRUE(BuildProbe("R.x = maskAt(A.xy);"));
  std::vector<ProbeCase> pixels;
  for (int x = 0; x < 4; ++x)
    pixels.push_back({"input pixel", {(float(x) + 0.5f) / 4.0f, 0.5f, 0, 0}});
  for (const MaskCase& c : kMaskCases) {
    SCOPED_TRACE(c.name);
    SetUniform("Scope", c.scope);
    SetUniform("Mask_Source", c.maskSource);
    SetUniform("Luma_Key", c.lumaKey);
    const auto results = RunProbe(pixels);
    for (size_t x = 0; x < 4; ++x)
      EXPECT_NEAR(results[x][0], c.expected[x], 1e-5f) << "input pixel " << x;
  }
}

TEST_F(FieldAccessTest, FieldGradPointsUpTheRamp) {
  // Channels ramp linearly over a 16 x 16 field: r = u, g = v, b = 2u, a = 1 - v
  // (texel centres), so central differences give the slopes exactly.
  constexpr int kSize = 16;
  std::vector<Rgba> texels;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float u = (float(x) + 0.5f) / kSize;
      const float v = (float(y) + 0.5f) / kSize;
      texels.push_back({u, v, 2.0f * u, 1.0f - v});
    }
  }
  SetTexture("maskField", kSize, kSize, texels);
  SetUniform("fieldTexel", 1.0f / kSize, 1.0f / kSize);
  ASSERT_TRUE(BuildProbe("R.xy = fieldGrad(A.xy, int(A.z));"));
  const Rgba expected[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, -1, 0, 0}};
  std::vector<ProbeCase> cases;
  for (int ch = 0; ch < 4; ++ch) cases.push_back({"channel", {0.5f, 0.4f, float(ch), 0}});
  const auto results = RunProbe(cases);
  for (size_t ch = 0; ch < 4; ++ch)
    EXPECT_TRUE(RgbaNear(results[ch], expected[ch], 1e-3f, 2)) << "channel " << ch;
}

}  // namespace
}  // namespace noxtest
