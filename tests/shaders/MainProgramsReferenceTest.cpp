// The programs the main pass draws with, one per combination of parts, against the
// composed main program as it was when one program carried every part (reference/): over
// a table of looks, layouts, sizes and fields, the program the frame would choose draws
// the picture the old program draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ShaderProbe.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "framework/MainPrograms.h"

namespace noxtest {
namespace {

std::string ReferenceProgram() {
  std::ifstream in(std::string(NOX_SOURCE_DIR) +
                   "/tests/shaders/reference/composed_main_reference.glsl");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The old program with the effect's output replaced by its distance to the nearest cut
// of the pixel's layout (P-space), for finding the pixels whose layout decision lies
// within rounding of a cut.
std::string CutDistanceProgram() {
  std::string text = ReferenceProgram();
  const std::string output = "fragColor = finish(lineOver, s4, uv);";
  const size_t at = text.find(output);
  if (at == std::string::npos) return {};
  text.replace(at, output.size(), "fragColor = vec4(bd, 0.0, 0.0, 1.0);");
  return text;
}

float Hash(int x, int y, int salt) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(salt) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xffffu) / 65536.0f;
}

enum class Scene { kDisc, kEdge, kNoise };

struct MainCase {
  const char* name;
  int width, height;
  Scene scene;
  float time;
  // Effect and framework parameters that differ from the plug-in's defaults.
  std::vector<std::pair<const char*, float>> params;
  bool inertiaPrecomputed;
  // The parts the frame must choose for it: Studio 3D, volume look, reveal.
  bool studio3D, volume3D, reveal;
  // Whether the picture differs from the defaults' on the same scene, size and time.
  bool differsFromDefaults;
};

// Sizes from 64x48 to 200x120 and odd aspects; the inertia source is fixed per case.
const MainCase kCases[] = {
    {"Defaults", 96, 64, Scene::kDisc, 10.3f, {}, false, false, false, false, false},
    {"DefaultsPrecomputedInertia",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {},
     true,
     false,
     false,
     false,
     true},
    {"InertiaOff",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Inertia", 0.0f}},
     false,
     false,
     false,
     false,
     true},
    {"InertiaOffPrecomputed",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Inertia", 0.0f}},
     true,
     false,
     false,
     false,
     true},
    {"InertiaDoubled",
     96,
     64,
     Scene::kNoise,
     10.3f,
     {{"Inertia", 2.0f}},
     false,
     false,
     false,
     false,
     true},
    {"Studio3D",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Studio_3D", 0.8f}},
     false,
     true,
     false,
     false,
     true},
    {"Studio3DPrecomputedInertia",
     120,
     72,
     Scene::kEdge,
     10.3f,
     {{"Studio_3D", 1.0f}},
     true,
     true,
     false,
     false,
     true},
    {"Studio3DAtItsThreshold",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Studio_3D", 0.001f}},
     false,
     false,
     false,
     false,
     false},
    {"Volume3D",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Volume_3D", 0.8f}},
     false,
     false,
     true,
     false,
     true},
    {"Volume3DAtItsThreshold",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Volume_3D", 0.001f}},
     false,
     false,
     false,
     false,
     false},
    {"Reveal",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Motion_Mode", 1.0f}, {"Motion", 0.7f}},
     false,
     false,
     false,
     true,
     true},
    {"RevealFullMotionPrecomputed",
     96,
     64,
     Scene::kNoise,
     10.3f,
     {{"Motion_Mode", 1.0f}},
     true,
     false,
     false,
     true,
     true},
    {"RevealMotionAtItsThreshold",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Motion_Mode", 1.0f}, {"Motion", 0.001f}},
     false,
     false,
     false,
     false,
     false},
    {"EveryPart",
     128,
     80,
     Scene::kDisc,
     10.3f,
     {{"Studio_3D", 0.7f}, {"Volume_3D", 0.6f}, {"Motion_Mode", 1.0f}, {"Motion", 0.8f}},
     false,
     true,
     true,
     true,
     true},
    {"EveryPartPrecomputed",
     128,
     80,
     Scene::kNoise,
     10.3f,
     {{"Studio_3D", 0.7f}, {"Volume_3D", 0.6f}, {"Motion_Mode", 1.0f}, {"Motion", 0.8f}},
     true,
     true,
     true,
     true,
     true},
    {"Depth1", 96, 64, Scene::kDisc, 10.3f, {{"Depth", 1.0f}}, false, false, false, false, true},
    {"Depth2", 96, 64, Scene::kDisc, 10.3f, {{"Depth", 2.0f}}, false, false, false, false, true},
    {"Depth3", 96, 64, Scene::kDisc, 10.3f, {{"Depth", 3.0f}}, false, false, false, false, true},
    {"Depth5",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Depth", 5.0f}, {"Size", 0.8f}},
     false,
     false,
     false,
     false,
     true},
    {"Split0", 96, 64, Scene::kDisc, 10.3f, {{"Split", 0.0f}}, false, false, false, false, true},
    {"Split1",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Split", 1.0f}, {"Depth", 5.0f}},
     false,
     false,
     false,
     false,
     true},
    {"ZoomAndShiftAt0",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Zoom", 0.0f}, {"Shift", 0.0f}},
     false,
     false,
     false,
     false,
     true},
    {"ZoomAndShiftAt1",
     96,
     64,
     Scene::kDisc,
     10.3f,
     {{"Zoom", 1.0f}, {"Shift", 1.0f}},
     false,
     false,
     false,
     false,
     true},
    {"SmallestCells",
     96,
     64,
     Scene::kNoise,
     10.3f,
     {{"Size", 0.1f}},
     false,
     false,
     false,
     false,
     true},
    {"TickZero", 96, 64, Scene::kDisc, 0.0f, {}, false, false, false, false, false},
    {"TickFarAway",
     96,
     64,
     Scene::kDisc,
     3000.7f,
     {{"Rate", 8.0f}},
     false,
     false,
     false,
     false,
     true},
    {"WideAspect", 200, 50, Scene::kEdge, 10.3f, {}, false, false, false, false, false},
    {"Portrait", 64, 120, Scene::kEdge, 10.3f, {}, false, false, false, false, false},
    {"OddSizeHalfMix",
     97,
     61,
     Scene::kNoise,
     10.3f,
     {{"Mix", 0.5f}, {"Border", 1.0f}},
     false,
     false,
     false,
     false,
     true},
};

class MainProgramsReferenceTest : public ShaderProbeTest {
 protected:
  void SetCase(const MainCase& c) {
    const int w = c.width;
    const int h = c.height;
    std::vector<Rgba> input(size_t(w) * size_t(h));
    std::vector<Rgba> reveal(input.size());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Blocks from transparent to opaque, so that the 3D look's outline also takes its
        // tint from the input, and a colour that follows the position, so that a read
        // from another place shows.
        const float a = 0.2f + 0.8f * Hash(x / 5, y / 5, 1);
        input[size_t(y) * size_t(w) + size_t(x)] = {a * (float(x) + 0.5f) / float(w),
                                                    a * (float(y) + 0.5f) / float(h),
                                                    a * Hash(x, y, 2), a};
        reveal[size_t(y) * size_t(w) + size_t(x)] = {Hash(x / 3, y / 3, 3), 0.0f, 0.0f, 1.0f};
      }
    }
    // Fields a quarter of the picture's size, as the frame's are a fraction of it.
    const int fw = std::max(8, w / 4);
    const int fh = std::max(8, h / 4);
    std::vector<Rgba> mask(size_t(fw) * size_t(fh));
    std::vector<Rgba> phys(mask.size());
    std::vector<Rgba> inertia(mask.size());
    for (int y = 0; y < fh; ++y) {
      for (int x = 0; x < fw; ++x) {
        const float u = (float(x) + 0.5f) / float(fw);
        const float v = (float(y) + 0.5f) / float(fh);
        float m = 0.0f;
        switch (c.scene) {
          case Scene::kDisc:
            m = std::clamp(1.6f - std::hypot(u - 0.5f, (v - 0.5f) * 0.8f) / 0.22f, 0.0f, 1.0f);
            break;
          case Scene::kEdge:
            m = std::clamp((0.6f - u) * 6.0f, 0.0f, 1.0f);
            break;
          case Scene::kNoise:
            m = Hash(x, y, 4);
            break;
        }
        const size_t i = size_t(y) * size_t(fw) + size_t(x);
        mask[i] = {m > 0.5f ? 1.0f : 0.0f, m, std::sqrt(m), m * Hash(x, y, 5)};
        // Spring displacements from resting (dropped) to beyond the cap.
        phys[i] = {Hash(x, y, 6) - 0.5f, Hash(x, y, 7) - 0.5f, 0.05f * (Hash(x, y, 8) - 0.5f),
                   0.05f * (Hash(x, y, 9) - 0.5f)};
        inertia[i] = {0.03f * (m - 0.3f), -0.02f * m, 0.0f, 1.0f};
      }
    }
    SetTexture("inputTexture", w, h, input);
    SetTexture("revealField", w, h, reveal);
    SetTexture("maskField", fw, fh, mask);
    SetTexture("physField", fw, fh, phys);
    SetTexture("inertiaField", fw, fh, inertia);
    SetUniform("fieldTexel", 1.0f / float(fw), 1.0f / float(fh));
    SetUniform("time", c.time);
    SetUniform("fxInertiaPre", c.inertiaPrecomputed ? 1.0f : 0.0f);
    for (const auto& param : effect_.Params()) SetUniform(param->GetName(), param->GetValue());
    for (const auto& v : c.params) SetUniform(v.first, v.second);
  }

  // The parts the frame would choose for the case, through the plug-in's own choice.
  MainParts PartsFor(const MainCase& c) {
    ZURO_Tessel effect;
    for (uint32_t i = 0; i < effect.Params().size(); ++i)
      for (const auto& v : c.params)
        if (effect.Params()[i]->GetName() == v.first) effect.SetFloatParameter(i, v.second);
    MainPrograms programs;
    programs.Resolve(effect.Params(), true, true, true);
    return programs.Choose(effect.Params(), c.inertiaPrecomputed);
  }

  // Every case drawn with the program built from `code`, in table order; `bare`: with the
  // looks after the effect off, so that the effect's output comes through unchanged.
  std::vector<std::vector<float>> DrawEach(const std::string& code, bool bare) {
    std::vector<std::vector<float>> pictures;
    if (!BuildComposed(code)) {
      ADD_FAILURE() << "the program does not build";
      return pictures;
    }
    for (const MainCase& c : kCases) {
      SetCase(c);
      if (bare) {
        SetUniform("Studio_3D", 0.0f);
        SetUniform("Motion_Mode", 0.0f);
      }
      pictures.push_back(Draw(c.width, c.height));
    }
    return pictures;
  }

  ZURO_Tessel effect_;
};

// Pixels farther than this from every cut decide their rectangle the same way in both
// programs whatever the compiler reorders: the P of a pixel and the cut positions are a
// few float steps (1.2e-7 near P = 1) from each other's.
constexpr float kCutSlack = 1e-5f;
// Away from the cuts the arithmetic is the old program's on the same reads.
constexpr float kExact = 1e-6f;
// At a cut, the line's soft edge may round differently.
constexpr float kNearCut = 1.0f / 255.0f;

TEST_F(MainProgramsReferenceTest, TheChosenProgramDrawsTheOldPicture) {
  const std::vector<std::vector<float>> old = DrawEach(ReferenceProgram(), false);
  const std::vector<std::vector<float>> cuts = DrawEach(CutDistanceProgram(), true);
  ASSERT_EQ(old.size(), std::size(kCases));
  ASSERT_EQ(cuts.size(), std::size(kCases));

  for (size_t k = 0; k < std::size(kCases); ++k) {
    const MainCase& c = kCases[k];
    SCOPED_TRACE(c.name);
    const MainParts parts = PartsFor(c);
    EXPECT_EQ(parts.studio3D, c.studio3D);
    EXPECT_EQ(parts.volume3D, c.volume3D);
    EXPECT_EQ(parts.reveal, c.reveal);
    EXPECT_EQ(parts.inertiaPrecomputed, c.inertiaPrecomputed);

    ASSERT_TRUE(BuildComposed(MainPartLines(parts) + effect_.FragmentCode()));
    SetCase(c);
    const std::vector<float> fresh = Draw(c.width, c.height);
    ASSERT_EQ(fresh.size(), old[k].size());

    int nearCut = 0;
    int mismatches = 0;
    for (size_t p = 0; p < fresh.size() / 4; ++p) {
      const bool near = cuts[k][p * 4] < kCutSlack;
      nearCut += near ? 1 : 0;
      for (size_t ch = 0; ch < 4; ++ch) {
        const float d = std::fabs(fresh[p * 4 + ch] - old[k][p * 4 + ch]);
        if (d <= (near ? kNearCut : kExact)) continue;
        if (++mismatches <= 5)
          ADD_FAILURE() << "pixel " << p % size_t(c.width) << ", " << p / size_t(c.width)
                        << " channel " << ch << ": " << fresh[p * 4 + ch] << " instead of "
                        << old[k][p * 4 + ch] << (near ? " (at a cut)" : "");
      }
    }
    EXPECT_EQ(mismatches, 0);
    // Pixels within rounding of a cut are rare; many would mean a broken distance map.
    EXPECT_LT(nearCut, c.width * c.height / 50);
  }
}

// Every case shows what it is there for: a part or parameter that changes nothing on its
// scene could not fail the comparison above.
TEST_F(MainProgramsReferenceTest, EveryCaseDrawsItsOwnPicture) {
  ASSERT_TRUE(BuildComposed(ReferenceProgram()));
  for (const MainCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SetCase(c);
    const std::vector<float> picture = Draw(c.width, c.height);
    MainCase defaults = c;
    defaults.params.clear();
    defaults.inertiaPrecomputed = false;
    SetCase(defaults);
    const std::vector<float> plain = Draw(c.width, c.height);
    ASSERT_EQ(picture.size(), plain.size());
    int differing = 0;
    for (size_t i = 0; i < picture.size(); ++i)
      differing += std::fabs(picture[i] - plain[i]) > 2.0f / 255.0f ? 1 : 0;
    if (c.differsFromDefaults)
      EXPECT_GT(differing, c.width * c.height / 100);
    else
      EXPECT_EQ(differing, 0);
    // And the picture is not flat.
    float spread = 0.0f;
    for (size_t i = 0; i < picture.size(); ++i)
      spread = std::max(spread, std::fabs(picture[i] - picture[i % 4]));
    EXPECT_GT(spread, 0.1f);
  }
}

}  // namespace
}  // namespace noxtest
