// The composed main and the Studio 3D look, rewritten so that no texel is read twice at
// the same place, against the text they replace (reference/): the Tessel program built
// both ways draws the same pictures over a table of looks and fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EmbeddedGlsl.h"
#include "ShaderProbe.h"
#include "framework/ShaderComposition.h"

namespace noxtest {
namespace {

// The picture is four times the fields in both directions (64 / 16 and 36 / 9), so one field texel
// spans a 4x4 block of pixels.
constexpr int kW = 64;
constexpr int kH = 36;
constexpr int kFieldW = 16;
constexpr int kFieldH = 9;
constexpr CompositionSwitches kAllSwitches{true, true, true};

// A file that cannot be opened gives an empty string here, not an error, so its absence can only
// show later, in the program composed from it.
std::string ReferenceText(const char* file) {
  std::ifstream in(std::string(NOX_SOURCE_DIR) + "/tests/shaders/reference/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The composition as it was put together, with the old look and main.
std::string ReferenceComposition() {
  // The switch lines go first, ahead of the text whose parts they turn on or off.
  std::string composed = SwitchLines(kAllSwitches);
  composed += glsl::shaders_globals;
  composed += glsl::shaders_safe_math;
  composed += glsl::shaders_valid_colour;
  // Only these four joined texts pass through ApplySafeMath; the three pieces appended above stay
  // as they are.
  composed +=
      ApplySafeMath(std::string(glsl::shaders_common) + ReferenceText("studio3d_reference.glsl") +
                    PrepareEffectSource(glsl::effects_tessel_tessel) +
                    ReferenceText("framework_main_reference.glsl"));
  return composed;
}

// Repeatable pseudo-random value from integer coordinates; `salt` gives each use its own pattern.
// The unsigned products wrap by definition, and keeping the low 16 bits bounds the result to 0 up
// to 65535/65536, never 1.
float Hash(int x, int y, int salt) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(salt) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xffffu) / 65536.0f;
}

enum class FieldScene { kDisc, kEdge, kNoise };

struct LookCase {
  const char* name;
  FieldScene scene;
  float studio3D;
  float inertia;
  float motionMode;
  float motion;
  float inertiaPre;
};

// The first two cases differ only in `inertiaPre`, so they put the same look through both settings
// of that uniform.
const LookCase kCases[] = {
    {"DiscAllLooks", FieldScene::kDisc, 1.0f, 1.0f, 1.0f, 0.7f, 0.0f},
    {"DiscPrecomputedInertia", FieldScene::kDisc, 1.0f, 1.0f, 1.0f, 0.7f, 1.0f},
    {"EdgeStudio3DOnly", FieldScene::kEdge, 0.6f, 0.0f, 0.0f, 1.0f, 0.0f},
    {"EdgeRevealOnly", FieldScene::kEdge, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    {"NoiseAllLooks", FieldScene::kNoise, 1.0f, 1.5f, 1.0f, 1.0f, 0.0f},
    {"NoiseInertiaOnly", FieldScene::kNoise, 0.0f, 1.5f, 0.0f, 1.0f, 0.0f},
};

class MainPassReferenceTest : public ShaderProbeTest {
 protected:
  // Sets all five textures and every parameter of the case, so nothing a case varies carries over
  // from the one drawn before.
  void SetScene(const LookCase& c) {
    std::vector<Rgba> input(size_t(kW) * kH);
    std::vector<Rgba> reveal(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Blocks from transparent to opaque: where the effect leaves coverage below 0.25 the
        // 3D look tints its outline from the input just inside it.
        const float a = Hash(x / 4, y / 4, 1);
        // Colour is premultiplied: each channel is at most `a`. With a = 0.5 and x = 32, red is
        // 0.5 * 32 / 64 = 0.25.
        input[size_t(y) * kW + size_t(x)] = {a * x / kW, a * y / kH, a * Hash(x, y, 2), a};
        reveal[size_t(y) * kW + size_t(x)] = {Hash(x / 2, y / 2, 3), 0.0f, 0.0f, 1.0f};
      }
    }
    std::vector<Rgba> mask(size_t(kFieldW) * kFieldH);
    std::vector<Rgba> phys(mask.size());
    std::vector<Rgba> inertia(mask.size());
    for (int y = 0; y < kFieldH; ++y) {
      for (int x = 0; x < kFieldW; ++x) {
        float m = 0.0f;
        switch (c.scene) {
          case FieldScene::kDisc:
            // Full within 1.5 texels of (8, 4) and zero from 4.5 on; three texels to the side
            // gives 1.5 - 1 = 0.5. The 1.7 flattens the disc vertically.
            m = std::clamp(1.5f - std::hypot(x - 8.0f, (y - 4.0f) * 1.7f) / 3.0f, 0.0f, 1.0f);
            break;
          case FieldScene::kEdge:
            // Columns up to 6 are full, 7 to 9 fall through 0.83, 0.5 and 0.17, and the rest are
            // zero.
            m = std::clamp((9.5f - x) / 3.0f, 0.0f, 1.0f);
            break;
          case FieldScene::kNoise:
            m = Hash(x, y, 4);
            break;
        }
        const size_t i = size_t(y) * kFieldW + size_t(x);
        // The first channel is a hard threshold that excludes 0.5 itself: column 8 of the edge
        // scene stores 0 there, beside 0.5 and its root 0.71.
        mask[i] = {m > 0.5f ? 1.0f : 0.0f, m, std::sqrt(m), m * Hash(x, y, 5)};
        phys[i] = {Hash(x, y, 6) - 0.5f, Hash(x, y, 7) - 0.5f, 0.03f * (Hash(x, y, 8) - 0.5f),
                   0.03f * (Hash(x, y, 9) - 0.5f)};
        // Follows the mask value, so it vanishes where the mask is empty.
        inertia[i] = {0.012f * m, -0.008f * m, 0.0f, 1.0f};
      }
    }
    SetTexture("inputTexture", kW, kH, input);
    SetTexture("revealField", kW, kH, reveal);
    SetTexture("maskField", kFieldW, kFieldH, mask);
    SetTexture("physField", kFieldW, kFieldH, phys);
    SetTexture("inertiaField", kFieldW, kFieldH, inertia);
    SetUniform("fieldTexel", 1.0f / kFieldW, 1.0f / kFieldH);
    SetUniform("time", 3.25f);
    SetUniform("Studio_3D", c.studio3D);
    SetUniform("Inertia", c.inertia);
    SetUniform("Motion_Mode", c.motionMode);
    SetUniform("Motion", c.motion);
    SetUniform("fxInertiaPre", c.inertiaPre);
  }

  // Draws with whichever program was built last, so a build must come first. Pictures come back in
  // kCases order, which lets the test pair them by index.
  std::vector<std::vector<float>> DrawAll() {
    std::vector<std::vector<float>> pictures;
    for (const LookCase& c : kCases) {
      SetScene(c);
      pictures.push_back(Draw(kW, kH));
    }
    return pictures;
  }
};

TEST_F(MainPassReferenceTest, SamePicturesAsTheOldLookAndMain) {
  // The old pictures are kept as plain floats before the second build takes over the fixture's
  // program.
  ASSERT_TRUE(BuildComposed(ReferenceComposition()));
  const auto old = DrawAll();
  ASSERT_TRUE(Build(glsl::effects_tessel_tessel, kAllSwitches));
  const auto fresh = DrawAll();
  ASSERT_EQ(old.size(), fresh.size());
  for (size_t k = 0; k < old.size(); ++k) {
    SCOPED_TRACE(kCases[k].name);
    ASSERT_EQ(old[k].size(), fresh[k].size());
    float worst = 0.0f;
    float spread = 0.0f;
    for (size_t i = 0; i < old[k].size(); ++i) {
      worst = std::max(worst, std::fabs(old[k][i] - fresh[k][i]));
      // `i % 4` is the same channel of the first pixel, so this measures variation across the
      // frame, not differences between channels. Two blank pictures would agree perfectly and
      // still fail here.
      spread = std::max(spread, std::fabs(old[k][i] - old[k][i % 4]));
    }
    // The same arithmetic on the same reads: only a compiler's reordering may differ.
    EXPECT_LE(worst, 1e-6f);
    EXPECT_GT(spread, 0.05f) << "the picture must vary across the frame";
  }
}

}  // namespace
}  // namespace noxtest
