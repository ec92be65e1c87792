// The Tessel effect's composed main program on a small picture with hand-made fields.
// The framework stages around the effect are idle here (no body motion, Studio 3D and
// motion reveal off), so what comes out is the effect's own output.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Reference.h"
#include "ShaderProbe.h"

namespace noxtest {
namespace {

constexpr int kW = 48;
constexpr int kH = 32;
constexpr float kAspect = float(kW) / float(kH);
constexpr float kPx = 1.0f / float(kH);
const Rgba kLineColour = {0.93f, 0.92f, 0.9f, 1.0f};

// Straight colour r = u, g = v at texel centres, so that bilinear reads return the read
// position itself: a sampled colour tells where the effect looked.
Rgba Gradient(int x, int y, float alpha) {
  const float u = (float(x) + 0.5f) / kW;
  const float v = (float(y) + 0.5f) / kH;
  return {u * alpha, v * alpha, 0.25f * alpha, alpha};
}

Rgba At(const std::vector<float>& pixels, int x, int y) {
  const size_t i = (size_t(y) * kW + size_t(x)) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

Rgba SafePM(Rgba c) {
  for (float v : c)
    if (!std::isfinite(v)) return {0, 0, 0, 0};
  for (float& v : c) v = ref::Clamp01(v);
  for (int k = 0; k < 3; ++k) c[size_t(k)] = std::min(c[size_t(k)], c[3]);
  return c;
}

class TesselMainTest : public ShaderProbeTest {
 protected:
  void SetUp() override {
    ShaderProbeTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(BuildTessel());
    // Tick 12 at the default rate; tick 0 is special for the cell at the origin.
    SetUniform("time", 10.0f);
    SetUniform("fieldTexel", 1.0f / kW, 1.0f / kH);
    SetInput([](int x, int y) { return Gradient(x, y, 1.0f); });
    SetWideBlur([](int, int) { return 1.0f; });
  }

  template <typename F>
  void SetInput(F texel) {
    input_.clear();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) input_.push_back(texel(x, y));
    SetTexture("inputTexture", kW, kH, input_);
  }

  // The mask field has the output's size here, so every pixel reads its own texel.
  template <typename F>
  void SetWideBlur(F blur) {
    wide_.clear();
    std::vector<Rgba> texels;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        wide_.push_back(blur(x, y));
        texels.push_back({1.0f, 1.0f, wide_.back(), 0.5f});
      }
    }
    SetTexture("maskField", kW, kH, texels);
  }

  void SetParams(std::initializer_list<std::pair<const char*, float>> values) {
    for (const auto& v : values) SetUniform(v.first, v.second);
  }

  std::vector<float> Render() { return Draw(kW, kH); }

  // The expected output of a plain square grid of side `size` with Zoom and Shift 0:
  // the input with the lines laid over it (premultiplied "over") along the cell borders.
  // `originCut` adds the vertical cut at a fifth of the width that the cell at the origin gets on
  // tick 0 (below).
  Rgba GridPixel(int x, int y, float size, float border, bool originCut) const {
    const Rgba in = input_[size_t(y) * kW + size_t(x)];
    const float px = (float(x) + 0.5f) / kW * kAspect;
    const float py = (float(y) + 0.5f) / kH;
    const float ox = std::floor(px / size) * size;
    const float oy = std::floor(py / size) * size;
    float bd = std::min(std::min(px - ox, ox + size - px), std::min(py - oy, oy + size - py));
    if (originCut && ox == 0.0f && oy == 0.0f) bd = std::min(bd, std::fabs(px - size * 0.2f));
    const float ln = (1.0f - ref::Smoothstep(kPx * 0.4f, kPx * 1.1f, bd)) * border *
                     ref::Smoothstep(0.02f, 0.3f, wide_[size_t(y) * kW + size_t(x)]);
    const float cover = ref::Clamp01(ln);
    Rgba out;
    for (int k = 0; k < 4; ++k)
      out[size_t(k)] = kLineColour[size_t(k)] * cover + in[size_t(k)] * (1.0f - cover);
    return SafePM(out);
  }

  void ExpectGrid(const std::vector<float>& pixels, float size, float border,
                  bool originCut = false) const {
    int mismatches = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const auto r = RgbaNear(At(pixels, x, y), GridPixel(x, y, size, border, originCut), 2e-5f);
        if (!r && ++mismatches <= 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << r.message();
      }
    }
    EXPECT_EQ(mismatches, 0);
  }

  std::vector<Rgba> input_;
  std::vector<float> wide_;
};

// ---- The layout, pixel by pixel, against the effect's main written out once more.

struct LayoutCase {
  const char* name;
  float time, rate, size, depth, split, zoom, shift;
};

// The numbers the split levels are made of, as the effect writes them. A mutant changes
// one of them from some level on: the comparison must see such a slip even where it only
// moves the small rectangles of the deep levels.
struct LayoutConstants {
  // A level hashes (id * idScale + level * levelSalt) + tick * tickSalt.
  float idScale = 0.61f;
  float levelSalt = 7.7f;
  float tickSalt = 0.017f;
  // Added to Split where a level decides whether to cut.
  float splitNudge = 0.0f;
  // A cut falls at 0.2 + ratioSpan * h.y of the side.
  float ratioSpan = 0.6f;
  // Identity offset of the far part of a horizontal cut.
  ref::V2 farPart = {7.0f, 1.0f};
};

struct LayoutMutant {
  const char* name;
  int fromLevel;  // the levels before it keep the effect's constants
  void (*mutate)(LayoutConstants&);
};

const LayoutMutant kTheEffectsConstants = {"the effect's constants", 0, [](LayoutConstants&) {}};

// hash32 as the GPU computes it, for the inputs the walk asks for.
class GpuHashes {
 public:
  // The value for input p, or null (and p noted as wanted) while it has not been fetched.
  const ref::V3* Find(ref::V2 p) {
    const auto it = values_.find({p.x, p.y});
    if (it != values_.end()) return &it->second;
    wanted_.insert({p.x, p.y});
    return nullptr;
  }
  std::set<std::pair<float, float>> TakeWanted() {
    std::set<std::pair<float, float>> wanted;
    wanted.swap(wanted_);
    return wanted;
  }
  void Add(std::pair<float, float> p, ref::V3 value) { values_[p] = value; }

 private:
  std::map<std::pair<float, float>, ref::V3> values_;
  std::set<std::pair<float, float>> wanted_;
};

// Where one pixel reads the input, and how near the decisions that led there came to
// going the other way.
struct LayoutRead {
  ref::V2 q = {0.0f, 0.0f};
  // P-space distance of the pixel from every cut that sorted it to one side, and between
  // the two sides compared for a cut's direction.
  float cutMargin = std::numeric_limits<float>::infinity();
  // Distance of every hash value from the threshold it was tested against.
  float hashMargin = std::numeric_limits<float>::infinity();
};

struct LayoutComparison {
  int excluded = 0;
  int mismatches = 0;
  int strayHashes = 0;  // GPU hashes further than rounding from the C++ formula
  std::set<std::pair<int, int>> readCells;
  std::vector<std::string> firstMismatches;
};

class LayoutComparisonTest : public TesselMainTest {
 protected:
  // The picture of the case's layout, drawn without lines.
  std::vector<float> RenderLayout(const LayoutCase& c) {
    SetUniform("time", c.time);
    SetParams({{"Rate", c.rate},
               {"Size", c.size},
               {"Depth", c.depth},
               {"Split", c.split},
               {"Zoom", c.zoom},
               {"Shift", c.shift},
               {"Border", 0.0f}});
    return Render();
  }

  // The hashes end in fract of a product in the thousands: a last-bit difference of the
  // GPU's arithmetic moves one by up to about a hundredth, so a C++ hash decides
  // differently from the GPU wherever a value lies that close to a threshold or to
  // wrapping, and each such decision moves a whole rectangle (up to 4 % of the pixels on
  // these cases). The walk therefore takes every hash value from the GPU, fetched for the
  // exact input the C++ computed in the shader's order, after checking it against the C++
  // formula within the ulps the hash tests allow. The main program computes those inputs
  // itself; were they to round differently there, whole rectangles would differ below.
  static constexpr float kHashUlps = 8.0f;
  // What is left to round differently is the main program's own arithmetic: its P comes
  // from the interpolated texture coordinate and its cut positions may be fused
  // multiply-adds, each a few float steps (1.2e-7 at P = 1.5) from the C++. A pixel
  // closer than this to a cut, or a rectangle whose sides compare this close, is left out.
  static constexpr float kCutSlack = 1e-5f;
  // The hash values are the GPU's own, so only a near tie with a threshold, within a few
  // float steps of a value below 1, can decide differently.
  static constexpr float kHashSlack = 1e-6f;
  // Every other pixel must read where the layout says. The bilinear read of the gradient
  // gives the point back to float precision here (1.2e-7 at worst); 1e-4 also holds a
  // filter with 8-bit weights (1/512 of a texel, 4e-5), and a wrong zoom or shift
  // constant moves most reads by far more.
  static constexpr float kReadTolerance = 1e-4f;

  // The effect's main for the pixel at P-space point (px, py): the rectangle found by the
  // recursive split, then its zoom and shift. The walk stops at the first hash not fetched
  // yet; the caller fetches what it asked for and walks again.
  static LayoutRead Walk(const LayoutCase& c, const LayoutMutant& mutant, float px, float py,
                         GpuHashes& hashes) {
    using ref::V2;
    LayoutConstants deep;
    mutant.mutate(deep);
    const LayoutConstants effect;
    LayoutRead read;
    const float t = std::floor(c.time * c.rate);
    V2 org = {std::floor(px / c.size) * c.size, std::floor(py / c.size) * c.size};
    V2 sz = {c.size, c.size};
    V2 id = {std::floor(px / c.size), std::floor(py / c.size)};
    const int depth = int(c.depth + 0.5f);
    for (int i = 0; i < 5 && i < depth; ++i) {
      const LayoutConstants& k = i < mutant.fromLevel ? effect : deep;
      // In the shader's order: (id * 0.61 + i * 7.7) + t * 0.017.
      const float level = float(i) * k.levelSalt;
      const float tick = t * k.tickSalt;
      const ref::V3* h =
          hashes.Find({id.x * k.idScale + level + tick, id.y * k.idScale + level + tick});
      if (!h) return read;
      const float split = c.split + k.splitNudge;
      read.hashMargin = std::min(read.hashMargin, std::fabs(h->x - split));
      if (h->x > split) break;
      const float squareness = sz.x - sz.y * 0.7f;
      const float across = squareness > 0.0f ? 0.7f : 0.3f;
      read.cutMargin = std::min(read.cutMargin, std::fabs(squareness));
      read.hashMargin = std::min(read.hashMargin, std::fabs(h->z - across));
      const float ra = 0.2f + k.ratioSpan * h->y;
      if (h->z < across) {
        const float sx = sz.x * ra;
        read.cutMargin = std::min(read.cutMargin, std::fabs(px - (org.x + sx)));
        if (px < org.x + sx) {
          sz.x = sx;
          id = {id.x * 2.0f + 0.0f, id.y * 2.0f + 3.0f};
        } else {
          org.x += sx;
          sz.x -= sx;
          id = {id.x * 2.0f + 1.0f, id.y * 2.0f + 3.0f};
        }
      } else {
        const float sy = sz.y * ra;
        read.cutMargin = std::min(read.cutMargin, std::fabs(py - (org.y + sy)));
        if (py < org.y + sy) {
          sz.y = sy;
          id = {id.x * 2.0f + 5.0f, id.y * 2.0f + 0.0f};
        } else {
          org.y += sy;
          sz.y -= sy;
          id = {id.x * 2.0f + k.farPart.x, id.y * 2.0f + k.farPart.y};
        }
      }
    }
    const ref::V3* h = hashes.Find({id.x + t * 0.43f, id.y + t * 0.43f});
    if (!h) return read;
    read.hashMargin = std::min(read.hashMargin, std::fabs(h->x - 0.3f));
    const V2 ce = {org.x + sz.x * 0.5f, org.y + sz.y * 0.5f};
    const float z = 1.0f + (h->z - 0.35f) * c.zoom;
    const float shifted = h->x >= 0.3f ? 1.0f : 0.0f;
    const V2 shift = {(h->x - 0.5f) * c.shift * 0.1f * shifted,
                      (h->y - 0.5f) * c.shift * 0.1f * shifted};
    read.q = {ce.x + (px - ce.x) / z + shift.x, ce.y + (py - ce.y) / z + shift.y};
    return read;
  }

  static ref::V2 PixelP(int x, int y) {
    return {(float(x) + 0.5f) / kW * kAspect, (float(y) + 0.5f) / kH};
  }

  // Fetches the GPU's hash values level by level (a level's inputs are known once the one
  // above it has decided), then holds the picture against the walk. Leaves the probe
  // program built: render before comparing.
  LayoutComparison Compare(const LayoutCase& c, const LayoutMutant& mutant,
                           const std::vector<float>& pixels) {
    LayoutComparison result;
    GpuHashes hashes;
    if (!BuildProbe("R.xyz = hash32(A.xy);")) {
      ADD_FAILURE() << "the hash probe does not build";
      return result;
    }
    for (int round = 0;; ++round) {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) Walk(c, mutant, PixelP(x, y).x, PixelP(x, y).y, hashes);
      const auto wanted = hashes.TakeWanted();
      if (wanted.empty()) break;
      if (round > 6) {
        ADD_FAILURE() << "the walk still wants hashes after every level was fetched";
        return result;
      }
      std::vector<ProbeCase> cases;
      for (const auto& p : wanted) cases.push_back({"layout hash", {p.first, p.second, 0, 0}});
      const std::vector<Rgba> values = RunProbe(cases);
      size_t i = 0;
      for (const auto& p : wanted) {
        const Rgba& v = values[i++];
        const ref::V3 raw = ref::Hash32Raw({p.first, p.second});
        for (int k = 0; k < 3; ++k) {
          const float r = k == 0 ? raw.x : (k == 1 ? raw.y : raw.z);
          const float ulp = std::nextafter(std::fabs(r), INFINITY) - std::fabs(r);
          float distance = std::fabs(v[size_t(k)] - ref::Fract(r));
          distance = std::min(distance, 1.0f - distance);
          if (distance > kHashUlps * ulp) ++result.strayHashes;
        }
        hashes.Add(p, {v[0], v[1], v[2]});
      }
    }

    const float lowU = 0.5f / kW, highU = 1.0f - 0.5f / kW;
    const float lowV = 0.5f / kH, highV = 1.0f - 0.5f / kH;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const LayoutRead read = Walk(c, mutant, PixelP(x, y).x, PixelP(x, y).y, hashes);
        if (read.cutMargin < kCutSlack || read.hashMargin < kHashSlack) {
          ++result.excluded;
          continue;
        }
        const float u = std::min(std::max(read.q.x / kAspect, lowU), highU);
        const float v = std::min(std::max(read.q.y, lowV), highV);
        result.readCells.insert({int(std::floor(u * 8)), int(std::floor(v * 8))});
        const Rgba got = At(pixels, x, y);
        const float off = std::max(std::fabs(got[0] - u), std::fabs(got[1] - v));
        if (off > kReadTolerance && ++result.mismatches <= 5)
          result.firstMismatches.push_back((::testing::Message()
                                            << "pixel " << x << ", " << y << " reads " << got[0]
                                            << ", " << got[1] << " instead of " << u << ", " << v)
                                               .GetString());
      }
    }
    return result;
  }
};

class TesselLayoutTest : public LayoutComparisonTest,
                         public ::testing::WithParamInterface<LayoutCase> {};

// With no lines the output is the input read at the rectangle's point; the input is a
// gradient whose colour is its own position, so the colour says where the effect read.
TEST_P(TesselLayoutTest, EveryPixelReadsWhereTheLayoutSays) {
  const LayoutCase& c = GetParam();
  const std::vector<float> pixels = RenderLayout(c);
  const LayoutComparison r = Compare(c, kTheEffectsConstants, pixels);
  EXPECT_EQ(r.strayHashes, 0);
  for (const std::string& m : r.firstMismatches) ADD_FAILURE() << m;
  EXPECT_EQ(r.mismatches, 0) << r.mismatches << " of " << kW * kH << " pixels";
  // Pixels that lie on a cut to within rounding are rare; many would mean the exclusion
  // hides a broken layout.
  EXPECT_LT(r.excluded, kW * kH / 100) << r.excluded << " of " << kW * kH << " pixels left out";
  EXPECT_GT(r.readCells.size(), 12u) << "the case should read from much of the picture";
}

const LayoutCase kDefaultsTick12 = {"DefaultsTick12", 10.0f, 1.2f, 0.42f, 4.0f, 0.78f, 0.6f, 1.0f};
const LayoutCase kSmallCellsDeepTick7 = {
    "SmallCellsDeepTick7", 3.7f, 2.0f, 0.2f, 5.0f, 0.9f, 1.0f, 1.0f};
const LayoutCase kEverySplitTick0 = {"EverySplitTick0", 5.0f, 0.0f, 0.5f, 3.0f, 1.0f, 0.8f, 0.5f};
const LayoutCase kOneLevelTick41 = {"OneLevelTick41", 20.5f, 2.0f, 0.3f, 1.0f, 1.0f, 1.0f, 1.0f};
const LayoutCase kLateTick = {"LateTick", 1234.5f, 3.0f, 0.35f, 4.0f, 0.78f, 1.0f, 1.0f};
// Large cells cut on every level down to the fifth: every pixel lies in a rectangle of the
// fifth level, most of them a few pixels across.
const LayoutCase kEverySplitDeepestTick5 = {
    "EverySplitDeepestTick5", 2.5f, 2.0f, 0.8f, 5.0f, 1.0f, 1.0f, 1.0f};

INSTANTIATE_TEST_SUITE_P(CellsAndTicks, TesselLayoutTest,
                         ::testing::Values(kDefaultsTick12, kSmallCellsDeepTick7, kEverySplitTick0,
                                           kOneLevelTick41, kLateTick, kEverySplitDeepestTick5),
                         [](const auto& info) { return std::string(info.param.name); });

// The same comparison with one constant of the walk wrong from a deep level on: the
// effect's picture no longer matches it on many pixels.
struct MutantCase {
  LayoutMutant mutant;
  LayoutCase layout;
};

class TesselLayoutMutantTest : public LayoutComparisonTest,
                               public ::testing::WithParamInterface<MutantCase> {};

TEST_P(TesselLayoutMutantTest, TheComparisonSeesAWrongConstant) {
  const MutantCase& m = GetParam();
  const LayoutCase& c = m.layout;
  const std::vector<float> pixels = RenderLayout(c);
  const LayoutComparison r = Compare(c, m.mutant, pixels);
  // Twice what the exclusion may leave out, so leaving pixels out could not hide it.
  EXPECT_GT(r.mismatches, kW * kH / 50) << r.mismatches << " of " << kW * kH << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    WrongConstants, TesselLayoutMutantTest,
    ::testing::Values(
        MutantCase{
            {"TickSalt0018FromTheFourthLevel", 3, [](LayoutConstants& k) { k.tickSalt = 0.018f; }},
            kEverySplitDeepestTick5},
        MutantCase{
            {"LevelSalt76FromTheFourthLevel", 3, [](LayoutConstants& k) { k.levelSalt = 7.6f; }},
            kEverySplitDeepestTick5},
        MutantCase{{"IdScale062OnTheFifthLevel", 4, [](LayoutConstants& k) { k.idScale = 0.62f; }},
                   kEverySplitDeepestTick5},
        MutantCase{
            {"RatioSpan062FromTheFourthLevel", 3, [](LayoutConstants& k) { k.ratioSpan = 0.62f; }},
            kEverySplitDeepestTick5},
        MutantCase{{"FarPartOffsetFromTheFourthLevel", 3,
                    [](LayoutConstants& k) {
                      k.farPart = {7.0f, 2.0f};
                    }},
                   kEverySplitDeepestTick5},
        MutantCase{
            {"SplitNudgedFromTheFourthLevel", 3, [](LayoutConstants& k) { k.splitNudge = -0.05f; }},
            kSmallCellsDeepTick7},
        MutantCase{
            {"TickSalt0018FromTheFourthLevel", 3, [](LayoutConstants& k) { k.tickSalt = 0.018f; }},
            kDefaultsTick12}),
    [](const auto& info) {
      return std::string(info.param.mutant.name) + "In" + info.param.layout.name;
    });

TEST_F(TesselMainTest, SplitZeroGivesThePlainSquareGrid) {
  // 0.3 picture heights is 9.6 pixels: pixel centres fall at many distances from the
  // cuts, across the whole soft edge of the lines. Transparent input on the right: there
  // the lines alone give coverage.
  SetInput([](int x, int y) { return Gradient(x, y, x < 30 ? 1.0f : 0.0f); });
  SetParams({{"Split", 0.0f}, {"Zoom", 0.0f}, {"Shift", 0.0f}, {"Size", 0.3f}, {"Border", 0.8f}});
  ExpectGrid(Render(), 0.3f, 0.8f);
}

TEST_F(TesselMainTest, SplitZeroStillSplitsWhereTheHashIsExactlyZero) {
  // On tick 0 the cell at the origin hashes (0, 0) on the first level, and every hash
  // component of that is exactly 0: not above Split 0, so it splits, vertically at
  // 0.2 of its width; its halves hash away from zero and stop.
  SetUniform("time", 0.0f);
  SetParams({{"Split", 0.0f}, {"Zoom", 0.0f}, {"Shift", 0.0f}, {"Size", 0.3f}, {"Border", 0.8f}});
  ExpectGrid(Render(), 0.3f, 0.8f, true);
}

TEST_F(TesselMainTest, LinesOnlyWhereTheWideBlurExceedsTheThreshold) {
  // Bands of wide blur: none, exactly the threshold, just above it, half, full.
  const float kBands[] = {0.0f, 0.02f, 0.05f, 0.5f, 1.0f};
  SetWideBlur([&](int x, int) { return kBands[std::min(x * 5 / kW, 4)]; });
  SetParams({{"Split", 0.0f}, {"Zoom", 0.0f}, {"Shift", 0.0f}, {"Size", 0.3f}, {"Border", 1.0f}});
  const auto pixels = Render();
  ExpectGrid(pixels, 0.3f, 1.0f);
  // And explicitly: at or below 0.02 the picture is the input, above it lines show.
  bool linesAbove = false;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Rgba in = input_[size_t(y) * kW + size_t(x)];
      const bool differs = !RgbaNear(At(pixels, x, y), in, 1e-6f);
      if (wide_[size_t(y) * kW + size_t(x)] <= 0.02f)
        EXPECT_FALSE(differs) << "line at " << x << ", " << y;
      else
        linesAbove = linesAbove || differs;
    }
  }
  EXPECT_TRUE(linesAbove);
}

TEST_F(TesselMainTest, NoZoomNoShiftNoBorderGivesBackTheInput) {
  SetInput([](int x, int y) { return Gradient(x, y, y < 10 ? 0.0f : (y < 20 ? 0.5f : 1.0f)); });
  struct Case {
    const char* name;
    float split, depth, size;
  };
  const Case kCases[] = {{"default layout", 0.78f, 4.0f, 0.42f},
                         {"every split, deepest", 1.0f, 5.0f, 0.6f},
                         {"one level", 1.0f, 1.0f, 0.1f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetParams({{"Split", c.split},
               {"Depth", c.depth},
               {"Size", c.size},
               {"Zoom", 0.0f},
               {"Shift", 0.0f},
               {"Border", 0.0f}});
    const auto pixels = Render();
    float worst = 0.0f;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int k = 0; k < 4; ++k)
          worst = std::max(worst, std::fabs(At(pixels, x, y)[size_t(k)] -
                                            input_[size_t(y) * kW + size_t(x)][size_t(k)]));
    EXPECT_LT(worst, 1e-5f);
  }
}

TEST_F(TesselMainTest, MixZeroGivesTheInputThroughSafePM) {
  // Rows of colour brighter than its alpha, negative components and transparent pixels
  // among ordinary ones; the effect at full strength otherwise, volume look included.
  SetInput([](int x, int y) -> Rgba {
    if (y % 4 == 1) return {0.9f, 0.2f, 0.6f, 0.5f};
    if (y % 4 == 2) return {-0.3f, 0.4f, 0.1f, 0.8f};
    if (y % 4 == 3) return {0, 0, 0, 0};
    return Gradient(x, y, 0.7f);
  });
  SetParams(
      {{"Mix", 0.0f}, {"Zoom", 1.0f}, {"Shift", 1.0f}, {"Border", 1.0f}, {"Volume_3D", 1.0f}});
  const auto pixels = Render();
  int mismatches = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const auto r = RgbaNear(At(pixels, x, y), SafePM(input_[size_t(y) * kW + size_t(x)]), 1e-5f);
      if (!r && ++mismatches <= 5)
        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << r.message();
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(TesselMainTest, NonFiniteInputGivesTransparentBlack) {
  struct Case {
    const char* name;
    Rgba texel;
    float mix;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case kCases[] = {{"NaN, effect", {nan, 0.5f, 0.5f, 1.0f}, 1.0f},
                         {"NaN, input only", {nan, 0.5f, 0.5f, 1.0f}, 0.0f},
                         {"infinite alpha, input only", {0.5f, 0.5f, 0.5f, inf}, 0.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUniformTexture("inputTexture", 4, 4, c.texel);
    SetParams({{"Mix", c.mix}, {"Border", 0.0f}});
    const auto pixels = Render();
    for (int y = 0; y < kH; y += 7)
      for (int x = 0; x < kW; x += 7) EXPECT_TRUE(RgbaNear(At(pixels, x, y), {0, 0, 0, 0}, 0.0f));
  }
}

// Groups the pixels that no line touches into 4-connected regions: with lines along
// every cut, each region lies inside one rectangle of the layout.
std::vector<std::vector<std::pair<int, int>>> Regions(const std::vector<bool>& line) {
  std::vector<int> label(line.size(), -1);
  std::vector<std::vector<std::pair<int, int>>> regions;
  for (int start = 0; start < kW * kH; ++start) {
    if (line[size_t(start)] || label[size_t(start)] >= 0) continue;
    regions.emplace_back();
    std::vector<int> stack = {start};
    label[size_t(start)] = int(regions.size()) - 1;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      const int x = p % kW;
      const int y = p / kW;
      regions.back().push_back({x, y});
      const int nx[4] = {x - 1, x + 1, x, x};
      const int ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= kW || ny[k] >= kH) continue;
        const int q = ny[k] * kW + nx[k];
        if (line[size_t(q)] || label[size_t(q)] >= 0) continue;
        label[size_t(q)] = label[size_t(p)];
        stack.push_back(q);
      }
    }
  }
  return regions;
}

// Least-squares slope and the largest residual of ys against xs.
struct Fit {
  float slope = 0.0f;
  float worstResidual = 0.0f;
};

Fit FitLine(const std::vector<float>& xs, const std::vector<float>& ys) {
  const size_t n = xs.size();
  double mx = 0, my = 0;
  for (size_t i = 0; i < n; ++i) {
    mx += xs[i];
    my += ys[i];
  }
  mx /= double(n);
  my /= double(n);
  double sxy = 0, sxx = 0;
  for (size_t i = 0; i < n; ++i) {
    sxy += (xs[i] - mx) * (ys[i] - my);
    sxx += (xs[i] - mx) * (xs[i] - mx);
  }
  Fit fit;
  if (sxx <= 0) return fit;
  fit.slope = float(sxy / sxx);
  for (size_t i = 0; i < n; ++i) {
    const double predicted = my + (xs[i] - mx) * sxy / sxx;
    fit.worstResidual = std::max(fit.worstResidual, float(std::fabs(ys[i] - predicted)));
  }
  return fit;
}

TEST_F(TesselMainTest, EveryPixelOfARectangleSharesItsZoomAndShift) {
  struct Case {
    const char* name;
    float split, depth, size, time;
  };
  const Case kCases[] = {{"every split, three levels", 1.0f, 3.0f, 0.5f, 0.0f},
                         {"default split, later tick", 0.78f, 4.0f, 0.42f, 7.5f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetParams({{"Split", c.split}, {"Depth", c.depth}, {"Size", c.size}, {"time", c.time}});

    // First the layout: only lines, drawn along every cut.
    SetParams({{"Zoom", 0.0f}, {"Shift", 0.0f}, {"Border", 1.0f}});
    const auto lines = Render();
    std::vector<bool> onLine;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        onLine.push_back(std::fabs(At(lines, x, y)[2] - input_[size_t(y) * kW + size_t(x)][2]) >
                         1e-4f);

    // Then the copies without lines: the colour read tells where each pixel looked.
    SetParams({{"Zoom", 1.0f}, {"Shift", 1.0f}, {"Border", 0.0f}});
    const auto copies = Render();

    int regionsChecked = 0;
    std::set<int> zooms;
    // Zooms seen per top-level cell: the rectangles inside one cell differ too.
    std::map<std::pair<int, int>, std::set<int>> cellZooms;
    for (const auto& region : Regions(onLine)) {
      std::vector<float> px, qx, py, qy;
      for (const auto& p : region) {
        const Rgba c = At(copies, p.first, p.second);
        // Reads that hit the clamped border of the picture say nothing about the map.
        const float margin = 1.0f / kW;
        if (c[0] < margin || c[0] > 1.0f - margin || c[1] < 1.5f / kH || c[1] > 1.0f - 1.5f / kH)
          continue;
        px.push_back((float(p.first) + 0.5f) / kH);
        py.push_back((float(p.second) + 0.5f) / kH);
        qx.push_back(c[0] * kAspect);
        qy.push_back(c[1]);
      }
      if (px.size() < 6) continue;
      const Fit fx = FitLine(px, qx);
      const Fit fy = FitLine(py, qy);
      if (fx.slope == 0.0f || fy.slope == 0.0f) continue;  // a single row or column
      SCOPED_TRACE(::testing::Message()
                   << "region at " << region[0].first << ", " << region[0].second);
      // One map q = ce + (P - ce) / z + shift for the whole region: the same slope 1/z
      // along both axes, no pixel off it.
      EXPECT_NEAR(fx.slope, fy.slope, 2e-3f);
      EXPECT_LT(fx.worstResidual, 1e-3f);
      EXPECT_LT(fy.worstResidual, 1e-3f);
      EXPECT_GE(fx.slope, 1.0f / 1.65f - 2e-3f);
      EXPECT_LE(fx.slope, 1.0f / 0.65f + 2e-3f);
      const int zoom = int(std::lround(fx.slope * 100.0f));
      zooms.insert(zoom);
      cellZooms[{int(std::floor(px[0] / c.size)), int(std::floor(py[0] / c.size))}].insert(zoom);
      ++regionsChecked;
    }
    size_t mostInOneCell = 0;
    for (const auto& cell : cellZooms) mostInOneCell = std::max(mostInOneCell, cell.second.size());
    EXPECT_GE(mostInOneCell, 2u);
    // The check saw a real layout: several rectangles with different zooms.
    EXPECT_GE(regionsChecked, 4);
    EXPECT_GE(zooms.size(), 3u);
  }
}

TEST_F(TesselMainTest, LayoutChangesOnlyOnTicks) {
  struct Case {
    const char* name;
    float rate, time0, time1;
    bool same;
  };
  const Case kCases[] = {{"rate 0 never re-rolls", 0.0f, 0.0f, 371.25f, true},
                         {"within one tick", 2.0f, 1.55f, 1.95f, true},
                         {"across a tick", 2.0f, 1.45f, 1.55f, false}};
  SetParams({{"Zoom", 1.0f}, {"Shift", 1.0f}, {"Split", 1.0f}});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUniform("Rate", c.rate);
    SetUniform("time", c.time0);
    const auto first = Render();
    SetUniform("time", c.time1);
    const auto second = Render();
    if (c.same)
      EXPECT_EQ(first, second);
    else
      EXPECT_NE(first, second);
  }
}

}  // namespace
}  // namespace noxtest
