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

using Params = std::vector<std::pair<const char*, float>>;

struct MainCase {
  const char* name;
  int width, height;
  Scene scene;
  float time;
  // Effect and framework parameters that differ from the plug-in's defaults.
  Params params;
  bool inertiaPrecomputed;
  // The parts the frame must choose for it: Studio 3D, volume look, reveal, the
  // crossfade with the input (Mix below 1).
  bool studio3D, volume3D, reveal, inputMix;
  // Whether the picture differs from the defaults' on the same scene, size and time.
  bool differsFromDefaults;
};

// The parts a case's frame must choose: Studio 3D, the volume look, the reveal, the
// crossfade with the input.
constexpr unsigned kStudio = 1, kVolume = 2, kReveal = 4, kInputMix = 8;
// Its inertia source.
constexpr bool kPerPixel = false, kPrecomputed = true;
// Whether its picture differs from the defaults' on the same scene, size and time.
constexpr bool kOwnPicture = true, kDefaultsPicture = false;

MainCase Case(const char* name, int width, int height, Scene scene, float time, Params params,
              bool inertiaPrecomputed, unsigned parts, bool differs) {
  return {name,
          width,
          height,
          scene,
          time,
          std::move(params),
          inertiaPrecomputed,
          (parts & kStudio) != 0,
          (parts & kVolume) != 0,
          (parts & kReveal) != 0,
          (parts & kInputMix) != 0,
          differs};
}

// Sizes from 64x48 to 200x120 and odd aspects; the inertia source is fixed per case.
const Params kEveryPart = {
    {"Studio_3D", 0.7f}, {"Volume_3D", 0.6f}, {"Motion_Mode", 1.0f}, {"Motion", 0.8f}};
const MainCase kCases[] = {
    Case("Defaults", 96, 64, Scene::kDisc, 10.3f, {}, kPerPixel, 0, kDefaultsPicture),
    Case("DefaultsPrecomputedInertia", 96, 64, Scene::kDisc, 10.3f, {}, kPrecomputed, 0,
         kOwnPicture),
    Case("InertiaOff", 96, 64, Scene::kDisc, 10.3f, {{"Inertia", 0.0f}}, kPerPixel, 0, kOwnPicture),
    Case("InertiaOffPrecomputed", 96, 64, Scene::kDisc, 10.3f, {{"Inertia", 0.0f}}, kPrecomputed, 0,
         kOwnPicture),
    Case("InertiaDoubled", 96, 64, Scene::kNoise, 10.3f, {{"Inertia", 2.0f}}, kPerPixel, 0,
         kOwnPicture),
    Case("Studio3D", 96, 64, Scene::kDisc, 10.3f, {{"Studio_3D", 0.8f}}, kPerPixel, kStudio,
         kOwnPicture),
    Case("Studio3DPrecomputedInertia", 120, 72, Scene::kEdge, 10.3f, {{"Studio_3D", 1.0f}},
         kPrecomputed, kStudio, kOwnPicture),
    Case("Studio3DAtItsThreshold", 96, 64, Scene::kDisc, 10.3f, {{"Studio_3D", 0.001f}}, kPerPixel,
         0, kDefaultsPicture),
    Case("Volume3D", 96, 64, Scene::kDisc, 10.3f, {{"Volume_3D", 0.8f}}, kPerPixel, kVolume,
         kOwnPicture),
    Case("Volume3DAtItsThreshold", 96, 64, Scene::kDisc, 10.3f, {{"Volume_3D", 0.001f}}, kPerPixel,
         0, kDefaultsPicture),
    Case("Reveal", 96, 64, Scene::kDisc, 10.3f, {{"Motion_Mode", 1.0f}, {"Motion", 0.7f}},
         kPerPixel, kReveal, kOwnPicture),
    Case("RevealFullMotionPrecomputed", 96, 64, Scene::kNoise, 10.3f, {{"Motion_Mode", 1.0f}},
         kPrecomputed, kReveal, kOwnPicture),
    Case("RevealMotionAtItsThreshold", 96, 64, Scene::kDisc, 10.3f,
         {{"Motion_Mode", 1.0f}, {"Motion", 0.001f}}, kPerPixel, 0, kDefaultsPicture),
    Case("EveryPart", 128, 80, Scene::kDisc, 10.3f, kEveryPart, kPerPixel,
         kStudio | kVolume | kReveal, kOwnPicture),
    Case("EveryPartPrecomputed", 128, 80, Scene::kNoise, 10.3f, kEveryPart, kPrecomputed,
         kStudio | kVolume | kReveal, kOwnPicture),
    Case("Depth1", 96, 64, Scene::kDisc, 10.3f, {{"Depth", 1.0f}}, kPerPixel, 0, kOwnPicture),
    Case("Depth2", 96, 64, Scene::kDisc, 10.3f, {{"Depth", 2.0f}}, kPerPixel, 0, kOwnPicture),
    Case("Depth3", 96, 64, Scene::kDisc, 10.3f, {{"Depth", 3.0f}}, kPerPixel, 0, kOwnPicture),
    Case("Depth5", 96, 64, Scene::kDisc, 10.3f, {{"Depth", 5.0f}, {"Size", 0.8f}}, kPerPixel, 0,
         kOwnPicture),
    Case("Split0", 96, 64, Scene::kDisc, 10.3f, {{"Split", 0.0f}}, kPerPixel, 0, kOwnPicture),
    Case("Split1", 96, 64, Scene::kDisc, 10.3f, {{"Split", 1.0f}, {"Depth", 5.0f}}, kPerPixel, 0,
         kOwnPicture),
    Case("ZoomAndShiftAt0", 96, 64, Scene::kDisc, 10.3f, {{"Zoom", 0.0f}, {"Shift", 0.0f}},
         kPerPixel, 0, kOwnPicture),
    Case("ZoomAndShiftAt1", 96, 64, Scene::kDisc, 10.3f, {{"Zoom", 1.0f}, {"Shift", 1.0f}},
         kPerPixel, 0, kOwnPicture),
    Case("SmallestCells", 96, 64, Scene::kNoise, 10.3f, {{"Size", 0.1f}}, kPerPixel, 0,
         kOwnPicture),
    Case("TickZero", 96, 64, Scene::kDisc, 0.0f, {}, kPerPixel, 0, kDefaultsPicture),
    Case("TickFarAway", 96, 64, Scene::kDisc, 3000.7f, {{"Rate", 8.0f}}, kPerPixel, 0, kOwnPicture),
    Case("WideAspect", 200, 50, Scene::kEdge, 10.3f, {}, kPerPixel, 0, kDefaultsPicture),
    Case("Portrait", 64, 120, Scene::kEdge, 10.3f, {}, kPerPixel, 0, kDefaultsPicture),
    Case("OddSizeHalfMix", 97, 61, Scene::kNoise, 10.3f, {{"Mix", 0.5f}, {"Border", 1.0f}},
         kPerPixel, kInputMix, kOwnPicture),
    Case("MixAt0", 96, 64, Scene::kNoise, 10.3f, {{"Mix", 0.0f}}, kPerPixel, kInputMix,
         kOwnPicture),
    Case("MixJustBelow1WithEveryPart", 128, 80, Scene::kEdge, 10.3f,
         {{"Mix", 0.99f},
          {"Studio_3D", 0.7f},
          {"Volume_3D", 0.6f},
          {"Motion_Mode", 1.0f},
          {"Motion", 0.8f}},
         kPrecomputed, kStudio | kVolume | kReveal | kInputMix, kOwnPicture),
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

  // The cases' indices, those drawn with one program next to each other, so that each
  // program is built once.
  std::vector<size_t> ByProgram() {
    std::vector<std::pair<std::string, size_t>> order;
    for (size_t k = 0; k < std::size(kCases); ++k)
      order.push_back({MainPartLines(PartsFor(kCases[k])), k});
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> indices;
    for (const auto& entry : order) indices.push_back(entry.second);
    return indices;
  }

  // Every case drawn with the program built from `code`, in table order; `bare`: with the
  // looks after the effect off, so that the effect's output comes through unchanged.
  std::vector<std::vector<float>> DrawEach(const std::string& code, bool bare) {
    std::vector<std::vector<float>> pictures;
    built_.clear();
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
  std::string built_;  // the code of the program DrawCase built last

 public:
  // The case drawn with the program built from `code`; empty when it does not build.
  std::vector<float> DrawCase(const MainCase& c, const std::string& code) {
    if (code != built_) {
      built_.clear();
      if (!BuildComposed(code)) {
        ADD_FAILURE() << "the program does not build";
        return {};
      }
      built_ = code;
    }
    SetCase(c);
    return Draw(c.width, c.height);
  }
};

// Pixels farther than this from every cut decide their rectangle the same way in both
// programs whatever the compiler reorders: the P of a pixel and the cut positions are a
// few float steps (1.2e-7 near P = 1) from each other's.
constexpr float kCutSlack = 1e-5f;
// Away from the cuts the arithmetic is the old program's on the same reads.
constexpr float kExact = 1e-6f;
// At a cut, the line's soft edge may round differently.
constexpr float kNearCut = 1.0f / 255.0f;

struct Comparison {
  int mismatches = 0;
  int nearCut = 0;
  std::vector<std::string> first;  // the first few mismatches, described
};

// The case drawn with the program made from `code` (the part lines included) against the
// old program's picture, with the cut distances to tell where rounding may decide.
Comparison CompareWith(MainProgramsReferenceTest& test, const MainCase& c, const std::string& code,
                       const std::vector<float>& old, const std::vector<float>& cuts);

TEST_F(MainProgramsReferenceTest, TheChosenProgramDrawsTheOldPicture) {
  const std::vector<std::vector<float>> old = DrawEach(ReferenceProgram(), false);
  const std::vector<std::vector<float>> cuts = DrawEach(CutDistanceProgram(), true);
  ASSERT_EQ(old.size(), std::size(kCases));
  ASSERT_EQ(cuts.size(), std::size(kCases));

  for (size_t k : ByProgram()) {
    const MainCase& c = kCases[k];
    SCOPED_TRACE(c.name);
    const MainParts parts = PartsFor(c);
    EXPECT_EQ(parts.studio3D, c.studio3D);
    EXPECT_EQ(parts.volume3D, c.volume3D);
    EXPECT_EQ(parts.reveal, c.reveal);
    EXPECT_EQ(parts.inertiaPrecomputed, c.inertiaPrecomputed);
    EXPECT_EQ(parts.inputMix, c.inputMix);

    const Comparison r =
        CompareWith(*this, c, MainPartLines(parts) + effect_.FragmentCode(), old[k], cuts[k]);
    for (const std::string& m : r.first) ADD_FAILURE() << m;
    EXPECT_EQ(r.mismatches, 0);
    // Pixels within rounding of a cut are rare; many would mean a broken distance map.
    EXPECT_LT(r.nearCut, c.width * c.height / 50);
  }
}

// One constant of the programs the frame draws with changed: the comparison must see it
// in every case whose program runs that constant, and in no other.
struct Mutation {
  const char* name;
  const char* from;
  const char* to;
  bool (*runs)(const MainCase& c);
};

float InertiaOf(const MainCase& c) {
  for (const auto& v : c.params)
    if (std::string(v.first) == "Inertia") return v.second;
  return 1.0f;
}

float MixOf(const MainCase& c) {
  for (const auto& v : c.params)
    if (std::string(v.first) == "Mix") return v.second;
  return 1.0f;
}

const Mutation kMutations[] = {
    // At Mix 0 the output is the input: nothing of the effect's own shows.
    {"LineColour", "vec3(0.93, 0.92, 0.9)", "vec3(0.93, 0.92, 0.91)",
     [](const MainCase& c) { return MixOf(c) > 0.0f; }},
    {"InputCrossfade", "safePM(mix(inputPM,", "safePM(mix(inputPM * 0.98,",
     [](const MainCase& c) { return c.inputMix; }},
    {"StudioRelief", "Studio_3D * 0.9,", "Studio_3D * 0.91,",
     [](const MainCase& c) { return c.studio3D; }},
    {"VolumeSpecular", "spc * 0.55", "spc * 0.56", [](const MainCase& c) { return c.volume3D; }},
    {"RevealRamp", "0.5, texture(revealField", "0.51, texture(revealField",
     [](const MainCase& c) { return c.reveal; }},
    {"PerPixelTapRadius", "float rad = 0.04 *", "float rad = 0.041 *",
     [](const MainCase& c) { return !c.inertiaPrecomputed && InertiaOf(c) > 0.0f; }},
    {"PrecomputedDisplacement", "clamp(uv0, 0.0, 1.0)).rg : vec2(0.0);",
     "clamp(uv0, 0.0, 1.0)).rg * 1.01 : vec2(0.0);",
     [](const MainCase& c) { return c.inertiaPrecomputed && InertiaOf(c) > 0.0f; }},
};

TEST_F(MainProgramsReferenceTest, TheComparisonSeesAMutatedConstant) {
  const std::vector<std::vector<float>> old = DrawEach(ReferenceProgram(), false);
  const std::vector<std::vector<float>> cuts = DrawEach(CutDistanceProgram(), true);
  ASSERT_EQ(old.size(), std::size(kCases));
  ASSERT_EQ(cuts.size(), std::size(kCases));
  std::vector<int> caught(std::size(kCases), 0);
  for (const Mutation& m : kMutations) {
    SCOPED_TRACE(m.name);
    for (size_t k : ByProgram()) {
      const MainCase& c = kCases[k];
      SCOPED_TRACE(c.name);
      std::string code = MainPartLines(PartsFor(c)) + effect_.FragmentCode();
      const size_t at = code.find(m.from);
      ASSERT_NE(at, std::string::npos) << "the constant is not in the program's text";
      ASSERT_EQ(code.find(m.from, at + 1), std::string::npos) << "the constant is there twice";
      code.replace(at, std::string(m.from).size(), m.to);
      const Comparison r = CompareWith(*this, c, code, old[k], cuts[k]);
      if (m.runs(c))
        EXPECT_GT(r.mismatches, 0) << "the mutation went unseen";
      else
        EXPECT_EQ(r.mismatches, 0) << "a part the case leaves off still ran";
      caught[k] += r.mismatches > 0 ? 1 : 0;
    }
  }
  for (size_t k = 0; k < std::size(kCases); ++k) EXPECT_GT(caught[k], 0) << kCases[k].name;
}

Comparison CompareWith(MainProgramsReferenceTest& test, const MainCase& c, const std::string& code,
                       const std::vector<float>& old, const std::vector<float>& cuts) {
  Comparison r;
  const std::vector<float> fresh = test.DrawCase(c, code);
  if (fresh.size() != old.size()) {
    r.mismatches = 1;
    r.first.push_back("the program does not build or draws another size");
    return r;
  }
  for (size_t p = 0; p < fresh.size() / 4; ++p) {
    const bool near = cuts[p * 4] < kCutSlack;
    r.nearCut += near ? 1 : 0;
    for (size_t ch = 0; ch < 4; ++ch) {
      const float d = std::fabs(fresh[p * 4 + ch] - old[p * 4 + ch]);
      if (d <= (near ? kNearCut : kExact)) continue;
      if (++r.mismatches <= 5)
        r.first.push_back((::testing::Message()
                           << "pixel " << p % size_t(c.width) << ", " << p / size_t(c.width)
                           << " channel " << ch << ": " << fresh[p * 4 + ch] << " instead of "
                           << old[p * 4 + ch] << (near ? " (at a cut)" : ""))
                              .GetString());
    }
  }
  return r;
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
