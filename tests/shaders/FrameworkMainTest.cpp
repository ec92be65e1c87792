// The composed main around an effect: inertial displacement of the effect's coordinate,
// the Studio 3D look and the motion reveal, each behind its compile-time switch.
#include <cmath>
#include <vector>

#include "Reference.h"
#include "ShaderProbe.h"

namespace noxtest {
namespace {

// Draws a tiny picture with an effect that outputs its own coordinate, so whatever the surrounding
// main does to that coordinate or colour can be read from the pixels. Each test builds the program
// with one of the three compile-time switches on or off, sets the parameters and field textures,
// draws, and compares chosen pixels with values computed here. The fixture starts with all three
// features idle, so a test turns on only the one it examines. This size is both the draw size and
// the divisor in the coordinate helpers, so they change together.
constexpr int kSize = 8;

// An effect that shows where it was asked to look: its (redirected) coordinate.
const char* const kWhereEffect =
    "void main()\n"
    "{\n"
    "    fragColor = vec4(i_uv, 0.25, 0.5);\n"
    "}\n";

class FrameworkMainTest : public ShaderProbeTest {
 protected:
  void SetUp() override {
    ShaderProbeTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before any uniform is set.
    if (HasFatalFailure()) return;
    // The two axes differ so that a swapped or forgotten factor shows up. TexU and TexV repeat
    // these numbers and have to match them.
    SetUniform("maxUV", 0.5f, 0.75f);
    // Nothing moves and nothing is revealed unless a test says so.
    SetParams({{"Inertia", 0.0f},
               {"Studio_3D", 0.0f},
               {"Motion_Mode", 0.0f},
               {"Motion", 1.0f},
               {"fxInertiaPre", 0.0f}});
  }

  // Touches only the uniforms listed; tests rely on the rest keeping their values from SetUp.
  void SetParams(std::initializer_list<std::pair<const char*, float>> values) {
    for (const auto& v : values) SetUniform(v.first, v.second);
  }

  // Texture coordinate of a pixel's centre, scaled to the used part of the texture: x = 3 gives
  // 3.5 / 8 * 0.5 = 0.21875.
  static float TexU(int x) { return (float(x) + 0.5f) / kSize * 0.5f; }
  static float TexV(int y) { return (float(y) + 0.5f) / kSize * 0.75f; }
};

// Four floats per pixel, row after row, with kSize as the row width, so it fits only pictures
// drawn at that width. Pixel (3, 5) starts at (5 * 8 + 3) * 4 = 172.
Rgba PixelOf(const std::vector<float>& pixels, int x, int y) {
  const size_t i = (size_t(y) * kSize + size_t(x)) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

struct InertiaCase {
  const char* name;
  bool generic;          // FX_GENERIC_INERTIA
  float inertia;         // the parameter
  float pre;             // fxInertiaPre
  float dx, dy;          // displacement in the physics field (or the low-passed field)
  float expectedLength;  // of the applied displacement before the Inertia factor
};

// Lengths from 0.005 up pass in full until the cap at 0.02; those up to 0.0015 vanish. The capped
// row has length 0.05, the tiny one 0.001. In the fade-in row smoothstep gives about 0.394,
// leaving about 0.0012.
const InertiaCase kInertiaCases[] = {
    {"moderate displacement", true, 1.0f, 0.0f, 0.006f, -0.008f, 0.01f},
    {"scaled by the parameter", true, 2.0f, 0.0f, 0.006f, -0.008f, 0.01f},
    {"long displacement is capped", true, 1.0f, 0.0f, 0.03f, 0.04f, 0.02f},
    {"tiny displacement is dropped", true, 1.0f, 0.0f, 0.0006f, 0.0008f, 0.0f},
    // Length 0.003 lies on the fade-in: full length times smoothstep(0.0015, 0.005, 0.003).
    {"fade-in", true, 1.0f, 0.0f, 0.0018f, 0.0024f,
     0.003f * ref::Smoothstep(0.0015f, 0.005f, 0.003f)},
    {"parameter at zero", true, 0.0f, 0.0f, 0.006f, -0.008f, 0.0f},
    {"switched off", false, 1.0f, 0.0f, 0.006f, -0.008f, 0.0f},
    {"low-passed field made beforehand", true, 1.0f, 1.0f, 0.006f, -0.008f, 0.01f},
};

TEST_F(FrameworkMainTest, InertiaDisplacesTheEffectsCoordinate) {
  for (const InertiaCase& c : kInertiaCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Build(kWhereEffect, {c.generic, false, false}));
    SetParams({{"Inertia", c.inertia}, {"fxInertiaPre", c.pre}});
    // The displacement the other source would give is far off, so reading the wrong
    // one shows.
    if (c.pre > 0.5f) {
      // inertiaField carries the displacement in its first two channels, physField in its last
      // two. The decoy is about 0.014 long, beyond the fade-in, so it would visibly move the
      // coordinate.
      SetUniformTexture("inertiaField", 4, 4, {c.dx, c.dy, 0, 0});
      SetUniformTexture("physField", 4, 4, {0, 0, -0.01f, 0.01f});
    } else {
      SetUniformTexture("inertiaField", 4, 4, {-0.01f, 0.01f, 0, 0});
      SetUniformTexture("physField", 4, 4, {0, 0, c.dx, c.dy});
    }
    const auto pixels = Draw(kSize, kSize);
    const float length = std::sqrt(c.dx * c.dx + c.dy * c.dy);
    // Turns the expected length into a factor on both components, which keeps the direction: the
    // capped row gets 0.02 / 0.05 = 0.4, so dx 0.03 becomes 0.012.
    const float scale = length > 0.0f ? c.expectedLength / length : 0.0f;
    for (int y = 0; y < kSize; y += 3) {
      for (int x = 0; x < kSize; x += 3) {
        // The displacement is subtracted and scaled by maxUV on each axis. With Inertia at 2, dx
        // 0.006 lowers u by 0.006 * 2 * 0.5 = 0.006, and dy -0.008 raises v by 0.008 * 2 * 0.75 =
        // 0.012.
        const Rgba expected = {TexU(x) - c.dx * scale * c.inertia * 0.5f,
                               TexV(y) - c.dy * scale * c.inertia * 0.75f, 0.25f, 0.5f};
        EXPECT_TRUE(RgbaNear(PixelOf(pixels, x, y), expected, 2e-6f)) << x << ", " << y;
      }
    }
  }
}

// Tests only whether the look alters the pixel, not which colour it gives. The threshold is
// exclusive: an amount of exactly 0.001 still leaves the effect as it was.
TEST_F(FrameworkMainTest, StudioLookAppliesAboveItsThreshold) {
  SetUniformTexture("maskField", 4, 4, {1.0f, 1.0f, 0.57f, 0.5f});
  struct Case {
    const char* name;
    bool compiled;
    float amount;
    bool changes;
  };
  const Case kCases[] = {{"at the threshold", true, 0.001f, false},
                         {"off", true, 0.0f, false},
                         {"on", true, 0.8f, true},
                         {"on but not compiled in", false, 0.8f, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Build(kWhereEffect, {false, c.compiled, false}));
    SetUniform("Studio_3D", c.amount);
    const auto pixels = Draw(kSize, kSize);
    const Rgba effect = {TexU(3), TexV(5), 0.25f, 0.5f};
    // Comparing in both directions makes a missing look fail as well as an unwanted one.
    EXPECT_EQ(!RgbaNear(PixelOf(pixels, 3, 5), effect, 1e-6f), c.changes);
  }
}

TEST_F(FrameworkMainTest, MotionRevealShowsTheInputWhereNothingMoves) {
  const Rgba input = {0.1f, 0.2f, 0.3f, 0.6f};
  SetUniformTexture("inputTexture", 4, 4, input);
  struct Case {
    const char* name;
    bool compiled;
    float mode, motion, reveal;
    float effectShare;  // weight of the effect against the input
  };
  const Case kCases[] = {
      {"still, full strength", true, 1.0f, 1.0f, 0.0f, 0.0f},
      {"at the reveal threshold", true, 1.0f, 1.0f, 0.02f, 0.0f},
      {"moving", true, 1.0f, 1.0f, 0.5f, 1.0f},
      {"half way", true, 1.0f, 1.0f, 0.26f, ref::Smoothstep(0.02f, 0.5f, 0.26f)},
      {"half strength, still", true, 1.0f, 0.5f, 0.0f, 0.5f},
      {"strength at its threshold", true, 1.0f, 0.001f, 0.0f, 1.0f},
      {"mode off", true, 0.0f, 1.0f, 0.0f, 1.0f},
      {"not compiled in", false, 1.0f, 1.0f, 0.0f, 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Build(kWhereEffect, {false, false, c.compiled}));
    SetParams({{"Motion_Mode", c.mode}, {"Motion", c.motion}});
    SetUniformTexture("revealField", 4, 4, {c.reveal, 0, 0, 0});
    const auto pixels = Draw(kSize, kSize);
    // A pixel whose effect colour is valid premultiplied (g = v below alpha): the blend
    // hands the host nothing else.
    const Rgba effect = {TexU(2), TexV(4), 0.25f, 0.5f};
    Rgba expected;
    for (size_t k = 0; k < 4; ++k) expected[k] = ref::Mix(input[k], effect[k], c.effectShare);
    EXPECT_TRUE(RgbaNear(PixelOf(pixels, 2, 4), expected, 1e-6f));
  }
}

}  // namespace
}  // namespace noxtest
