// The tiled debris draw (a piece table, the pieces binned by tile, then each pixel over
// the pieces of its tile) against the per-pixel reference loop over all pieces, on a
// table of scenes: the same state drawn both ways and read back in float.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DebrisFixture.h"
#include "HostGLState.h"
#include "PixelChecks.h"
#include "ReferenceDraw.h"
#include "debris/DebrisMaterials.h"

namespace {

using debristest::Piece;
using debristest::Pieces;
using debristest::ReferenceDebris;

constexpr int kW = 160;
constexpr int kH = 96;
constexpr float kDt = 1.0f / 60.0f;
// Per channel. Each pixel repeats the reference's arithmetic for the pieces of its tile;
// the tiles and boxes only leave out pieces that cannot reach the pixel, so the two agree
// to float rounding: mostly below 0.05 / 255. The pixel's coordinates come from its
// window position rather than from interpolation across a quad, and that last bit can
// move a pixel across a shard's hard outline (measured worst 0.61 / 255, one pixel).
constexpr float kMaxBound = 1.0f / 255.0f;
constexpr float kMeanBound = 0.01f / 255.0f;

// A small deterministic generator, so every scene is the same on every run.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return float(state_ >> 8) / float(1u << 24);
  }
  float In(float lo, float hi) { return lo + (hi - lo) * Next(); }

 private:
  uint32_t state_;
};

// Pieces scattered over the picture, moving, turning and tilted (some showing their
// back), in front of the performer and behind, with sizes that cover several pixels.
Pieces Scatter(int count, uint32_t seed) {
  Random rnd(seed);
  Pieces pieces{};
  for (int i = 0; i < count && i < DebrisSystem::kPieces; ++i) {
    Piece& p = pieces[size_t(i)];
    p.x = rnd.In(0.1f, 0.9f);
    p.y = rnd.In(0.15f, 0.9f);
    p.vx = rnd.In(-0.6f, 0.6f);
    p.vy = rnd.In(-0.6f, 0.6f);
    p.life = rnd.In(0.55f, 1.0f);
    p.gravity = 1.0f;
    p.angle = rnd.In(-3.0f, 3.0f);
    p.spin = 0.0f;
    p.size = rnd.In(0.03f, 0.09f);
    p.seed = rnd.In(0.0f, 97.0f);
    p.lifeScale = 1.0f;
    p.z = rnd.In(-0.7f, 0.8f);
    p.tilt = rnd.In(-3.0f, 3.0f);
  }
  return pieces;
}

// The shader's hash, for choosing a clock at which some "Digital" pieces flicker off.
float H21(float x, float y) {
  auto fract = [](float v) { return v - std::floor(v); };
  float px = fract(x * 123.34f);
  float py = fract(y * 456.21f);
  const float d = px * (px + 45.32f) + py * (py + 45.32f);
  px += d;
  py += d;
  return fract(px * py);
}

int FlickeredOff(int count, float ptime) {
  const float slot = std::fmod(std::floor(ptime * 15.0f), 97.0f);
  int off = 0;
  for (int i = 0; i < count; ++i) off += H21(float(i), slot) < 0.18f ? 1 : 0;
  return off;
}

// The effect picture: premultiplied colour over a ramp of alpha, or fully opaque.
std::vector<uint8_t> Picture(bool opaque) {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* t = &px[(size_t(y) * kW + size_t(x)) * 4];
      const int a = opaque ? 255 : (x * 255 / (kW - 1) + 40 * ((y / 12) % 2)) % 256;
      t[0] = uint8_t(a * ((x * 3) % 200 + 55) / 255);
      t[1] = uint8_t(a * ((y * 5) % 180 + 40) / 255);
      t[2] = uint8_t(a * 120 / 255);
      t[3] = uint8_t(a);
    }
  }
  return px;
}

// Tiles with varied colour; every third piece's tile half transparent.
void FillAtlas(const DebrisSystem& debris) {
  const int w = DebrisSystem::kAtlasWidth;
  const int h = DebrisSystem::kAtlasHeight;
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int piece = (y / 32) * 12 + x / 32;
      const int a = piece % 3 == 0 ? 140 : 255;
      uint8_t* t = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      t[0] = uint8_t(a * ((x * 7 + piece * 29) % 256) / 255);
      t[1] = uint8_t(a * ((y * 5 + piece * 13) % 256) / 255);
      t[2] = uint8_t(a * ((piece * 41) % 256) / 255);
      t[3] = uint8_t(a);
    }
  }
  glBindTexture(GL_TEXTURE_2D, debris.CurrentAtlas().TextureId());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

struct Difference {
  std::array<float, 4> max{};
  std::array<float, 4> mean{};
};

Difference Compare(const std::vector<float>& a, const std::vector<float>& b) {
  Difference d;
  const size_t texels = a.size() / 4;
  for (size_t i = 0; i < texels; ++i) {
    for (size_t c = 0; c < 4; ++c) {
      const float delta = std::fabs(a[i * 4 + c] - b[i * 4 + c]);
      d.max[c] = std::max(d.max[c], std::isfinite(delta) ? delta : 1e9f);
      d.mean[c] += delta / float(texels);
    }
  }
  return d;
}

// Pixels where the picture differs from the effect picture: what the pieces drew.
int ChangedPixels(const std::vector<float>& out, const std::vector<uint8_t>& picture,
                  int firstRow = 0, int lastRow = kH - 1) {
  int changed = 0;
  for (int y = firstRow; y <= lastRow; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = size_t(y) * kW + size_t(x);
      float worst = 0.0f;
      for (size_t c = 0; c < 4; ++c)
        worst = std::max(worst, std::fabs(out[i * 4 + c] - float(picture[i * 4 + c]) / 255.0f));
      changed += worst > 4.0f / 255.0f ? 1 : 0;
    }
  }
  return changed;
}

class TiledDrawTest : public debristest::BasicDebrisTest<ReferenceDebris> {
 protected:
  void SetUp() override {
    BasicDebrisTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(debris.BuildReference(&error)) << error;
    tiled = hostkit::OutputTarget::Create(kW, kH, &error, hostkit::TextureFormat::kRGBA32F);
    ASSERT_TRUE(tiled) << error;
    reference = hostkit::OutputTarget::Create(kW, kH, &error, hostkit::TextureFormat::kRGBA32F);
    ASSERT_TRUE(reference) << error;
  }
  void TearDown() override {
    debris.ReleaseReference();
    tiled.reset();
    reference.reset();
    BasicDebrisTest::TearDown();
  }

  // Draws `pieces` both ways with the material `row` at debris clock `ptime`.
  void DrawBothWays(int row, const Pieces& pieces, const std::vector<uint8_t>& picture,
                    float ptime) {
    ASSERT_TRUE(debris.EnsureDebris(kW, kH));
    debristest::FillSource(debris, picture);
    FillAtlas(debris);
    debristest::WritePieces(debris, pieces);
    debris.ptime = ptime;
    const float aspect = float(kW) / float(kH);
    const DebrisMaterial& mat = kDebrisMaterials[row];
    tiled->Clear(1.0f, 0.0f, 1.0f, 1.0f);
    reference->Clear(0.0f, 1.0f, 0.0f, 1.0f);
    // The table's pictures are valid premultiplied colour, as the composed main leaves
    // its picture: the driver copies them to the output.
    tiled->Bind();
    AsEntryCall([&] { debris.Draw(quad, mat, kDt, aspect, true); });
    reference->Bind();
    AsEntryCall([&] { debris.DrawReference(quad, mat, kDt, aspect); });
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }

  std::unique_ptr<hostkit::OutputTarget> tiled;
  std::unique_ptr<hostkit::OutputTarget> reference;
};

struct Scene {
  std::string name;
  int row;
  bool opaque;
  float ptime;
  std::function<Pieces()> pieces;
  int minChanged;  // pixels the reference must change, so that the case can fail
};

std::vector<Scene> Scenes() {
  using namespace debristest;
  std::vector<Scene> scenes;
  const char* const labels[kDebrisMaterialCount] = {"Fragment",  "Solid",    "Leaf Paper", "Water",
                                                    "Viscous",   "Gas Fire", "Light",      "Sparks",
                                                    "Sand Dust", "Digital"};
  for (int row = 0; row < kDebrisMaterialCount; ++row)
    scenes.push_back({std::string("material ") + labels[row], row, false, 5.3f,
                      [row] { return Scatter(16, uint32_t(100 + row)); }, 400});
  // Pieces many pixels wide, some at the end of their life: the boxes bounding each
  // shape must hold all of it, soft edges included.
  for (int row = 0; row < kDebrisMaterialCount; ++row)
    scenes.push_back({std::string("large pieces, ") + labels[row], row, false, 7.1f,
                      [row] {
                        Pieces p = Scatter(6, uint32_t(200 + row));
                        for (int i = 0; i < 6; ++i) {
                          p[size_t(i)].size = 0.14f + 0.03f * float(i);
                          p[size_t(i)].life = i % 2 ? 0.9f : 0.25f;
                        }
                        return p;
                      },
                      400});
  scenes.push_back({"pieces in front and behind an opaque picture", kSolid, true, 2.0f,
                    [] { return Scatter(24, 7); }, 300});
  scenes.push_back({"near (z = -1.1) and far (z = 3)", kFragment, false, 1.0f,
                    [] {
                      Pieces p = Scatter(8, 11);
                      for (int i = 0; i < 8; ++i) p[size_t(i)].z = i % 2 ? -1.1f : 3.0f;
                      return p;
                    },
                    300});
  scenes.push_back({"floor band and contact shadows", kSandDust, false, 1.0f,
                    [] {
                      Pieces p = Scatter(12, 13);
                      for (int i = 0; i < 12; ++i) {
                        p[size_t(i)].y = 0.03f + 0.015f * float(i);
                        p[size_t(i)].size = 0.02f + 0.004f * float(i);
                        p[size_t(i)].z = i % 3 == 0 ? -0.3f : 0.2f;
                      }
                      return p;
                    },
                    100});
  scenes.push_back({"end of life", kLeafPaper, false, 1.0f,
                    [] {
                      Pieces p = Scatter(16, 17);
                      for (int i = 0; i < 16; ++i) p[size_t(i)].life = 0.02f + 0.03f * float(i);
                      return p;
                    },
                    200});
  // The clock is chosen below so that some pieces are flickered off and others not.
  scenes.push_back({"Digital flicker and quantisation", kDigital, false, -1.0f,
                    [] { return Scatter(24, 19); }, 300});
  scenes.push_back({"one piece", kFragment, false, 1.0f,
                    [] {
                      Pieces p{};
                      p[0] = Scatter(1, 23)[0];
                      p[0].x = 0.5f;
                      p[0].y = 0.5f;
                      p[0].size = 0.12f;
                      p[0].tilt = 0.3f;
                      return p;
                    },
                    100});
  scenes.push_back({"96 overlapping pieces", kGasFire, false, 3.0f,
                    [] {
                      Pieces p = Scatter(DebrisSystem::kPieces, 29);
                      for (Piece& q : p) {
                        q.x = 0.5f + (q.x - 0.5f) * 0.2f;
                        q.y = 0.5f + (q.y - 0.5f) * 0.2f;
                      }
                      return p;
                    },
                    800});
  scenes.push_back({"96 overlapping shards", kSolid, false, 3.0f,
                    [] {
                      Pieces p = Scatter(DebrisSystem::kPieces, 31);
                      for (Piece& q : p) {
                        q.x = 0.5f + (q.x - 0.5f) * 0.25f;
                        q.y = 0.5f + (q.y - 0.5f) * 0.25f;
                      }
                      return p;
                    },
                    800});
  return scenes;
}

TEST_F(TiledDrawTest, MatchesThePerPixelReferenceOnATableOfScenes) {
  for (const Scene& s : Scenes()) {
    SCOPED_TRACE(s.name);
    float ptime = s.ptime;
    if (ptime < 0.0f) {
      for (ptime = 0.0f; ptime < 10.0f; ptime += 1.0f / 15.0f) {
        const int off = FlickeredOff(24, ptime);
        if (off >= 3 && off <= 8) break;
      }
      ASSERT_LT(ptime, 10.0f) << "no clock with some pieces flickered off";
    }
    const std::vector<uint8_t> picture = Picture(s.opaque);
    DrawBothWays(s.row, s.pieces(), picture, ptime);
    if (HasFatalFailure()) return;
    const std::vector<float> got = tiled->ReadRGBA32F();
    const std::vector<float> want = reference->ReadRGBA32F();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_GE(ChangedPixels(want, picture), s.minChanged) << "the scene draws too little to test";
    noxtest::ExpectValidPremultiplied(got, kW, s.name);
    const Difference d = Compare(got, want);
    // The measured differences, in 255ths, for the XML report (--gtest_output=xml).
    float worstMax = 0.0f;
    float worstMean = 0.0f;
    for (size_t c = 0; c < 4; ++c) {
      worstMax = std::max(worstMax, d.max[c] * 255.0f);
      worstMean = std::max(worstMean, d.mean[c] * 255.0f);
    }
    RecordProperty(s.name + ": max, mean |d| in 255ths",
                   std::to_string(worstMax) + ", " + std::to_string(worstMean));
    for (size_t c = 0; c < 4; ++c) {
      EXPECT_LE(d.max[c], kMaxBound)
          << "channel " << c << ": max |d| " << d.max[c] * 255.0f << "/255";
      EXPECT_LE(d.mean[c], kMeanBound)
          << "channel " << c << ": mean |d| " << d.mean[c] * 255.0f << "/255";
    }
    if (s.name == "floor band and contact shadows") {
      // The bottom rows (uv.y < 0.08) carry the shadows.
      EXPECT_GT(ChangedPixels(want, picture, 0, int(0.08f * kH) - 1), 20);
    }
  }
}

// The tiles are drawn as points of the tile's size where the driver allows; a point
// reaches past a tile that the output's edge cuts short, and one whose centre lies
// outside the viewport would be clipped whole. Points and quads must draw the same
// pixels with the same pieces: in a viewport away from the origin whose last column
// and row of tiles are cut to 6 and 10 pixels, and in one smaller than two tiles. Each
// case follows another picture and other pieces, so a draw whose vertex programs read
// the piece table of the draw before differs from the draw after it.
TEST_F(TiledDrawTest, TilesDrawnAsPointsMatchTilesDrawnAsQuads) {
  ASSERT_TRUE(debris.EnsureDebris(kW, kH));
  ASSERT_TRUE(debris.pointsFit) << "the driver cannot draw points of a tile's size";
  struct Case {
    const char* name;
    std::array<int, 4> viewport;
    int row;
  };
  const Case cases[] = {
      {"the whole output, shards", {0, 0, kW, kH}, debristest::kFragment},
      {"cut tiles at an offset, shards", {5, 3, 150, 90}, debristest::kFragment},
      {"cut tiles at an offset, clouds", {5, 3, 150, 90}, debristest::kGasFire},
      {"smaller than two tiles, clouds", {131, 81, 29, 15}, debristest::kGasFire},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = c.viewport[2];
    const int h = c.viewport[3];
    ASSERT_TRUE(debris.EnsureDebris(w, h));
    std::vector<uint8_t> picture(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
      picture[i + 3] = uint8_t(60 + (i / 4) % 150);
      picture[i] = uint8_t(picture[i + 3] / 2);
      picture[i + 1] = uint8_t(picture[i + 3] / 3);
      picture[i + 2] = uint8_t(picture[i + 3] / 4);
    }
    debristest::FillSource(debris, picture);
    FillAtlas(debris);
    // Big pieces, so that the cut tiles at the edges are reached.
    Pieces pieces = Scatter(24, 31);
    for (int i = 0; i < 24; ++i) pieces[size_t(i)].size = 0.08f + 0.01f * float(i % 6);
    debristest::WritePieces(debris, pieces);
    debris.ptime = 3.0f;
    const float aspect = float(w) / float(h);
    // Points first: a draw that read the pieces' tiles of an earlier frame differs from
    // the one after it. Without the live count in, nothing waits between the passes.
    std::vector<float> out[2];
    for (const auto shape :
         {DebrisSystem::TileShape::kPointsWhereTheyFit, DebrisSystem::TileShape::kQuads}) {
      debris.tileShape = shape;
      debris.countArrival = DebrisSystem::CountArrival::kNeverIn;
      tiled->Clear(1.0f, 0.0f, 1.0f, 1.0f);
      tiled->Bind();
      glViewport(c.viewport[0], c.viewport[1], w, h);
      const noxtest::HostGLState before = noxtest::HostGLState::Capture();
      AsEntryCall([&] { debris.Draw(quad, kDebrisMaterials[c.row], kDt, aspect, true); });
      EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
      EXPECT_FALSE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
      ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      out[shape == DebrisSystem::TileShape::kQuads ? 1 : 0] = tiled->ReadRGBA32F();
    }
    debris.tileShape = DebrisSystem::TileShape::kPointsWhereTheyFit;
    debris.countArrival = DebrisSystem::CountArrival::kAsItComes;
    int differ = 0;
    int outsideTouched = 0;
    int pieceCovered = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const size_t t = (size_t(y) * kW + size_t(x)) * 4;
        const int px = x - c.viewport[0];
        const int py = y - c.viewport[1];
        const bool inside = px >= 0 && px < w && py >= 0 && py < h;
        bool same = true;
        bool magenta = true;
        for (size_t k = 0; k < 4; ++k) {
          same = same && out[0][t + k] == out[1][t + k];
          magenta = magenta && out[0][t + k] == (k == 1 ? 0.0f : 1.0f);
        }
        differ += same ? 0 : 1;
        if (!inside) {
          outsideTouched += magenta ? 0 : 1;
          continue;
        }
        const size_t p = (size_t(py) * size_t(w) + size_t(px)) * 4;
        for (size_t k = 0; k < 4; ++k)
          if (std::fabs(out[0][t + k] - float(picture[p + k]) / 255.0f) > 2.0f / 255.0f) {
            ++pieceCovered;
            break;
          }
      }
    }
    EXPECT_EQ(differ, 0) << "pixels where points and quads disagree";
    EXPECT_EQ(outsideTouched, 0) << "pixels drawn outside the host's viewport";
    EXPECT_GT(pieceCovered, w * h / 10) << "the pieces cover too little to test";
  }
}

// White tiles, fully opaque: every piece draws at its brightest.
void FillAtlasWhite(const DebrisSystem& debris) {
  std::vector<uint8_t> px(size_t(DebrisSystem::kAtlasWidth) * DebrisSystem::kAtlasHeight * 4, 255);
  glBindTexture(GL_TEXTURE_2D, debris.CurrentAtlas().TextureId());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, DebrisSystem::kAtlasWidth, DebrisSystem::kAtlasHeight,
                  GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// A "Gas Fire" cloud's box is bounded by where its soft lobes, scaled by how faintly
// the piece is drawn (growth, depth blur, fade, motion blur, end of life), fall to the
// coverage the draw skips. One white cloud at a time over a transparent picture: all
// it leaves outside its box is what the reference draws there, so the tiled draw must
// match it to rounding, far below the general bound. A bound 10 % too tight loses part
// of the faint rim of the first cloud, whose lobes lie in line along x, and fails here
// (5 % stays within the bound's rounding slack).
TEST_F(TiledDrawTest, CloudQuadsHoldTheirSoftRims) {
  struct Cloud {
    const char* name;
    float life;
    float z;
    float size;
    float vx;
    float seed;
  };
  const Cloud clouds[] = {
      {"fresh, lobes in line along x, at the performer's depth", 1.0f, 0.0f, 0.15f, 0.0f, 62.832f},
      {"grown, in front", 0.6f, -0.5f, 0.07f, 0.0f, 41.0f},
      {"far and blurred by depth, moving fast", 0.8f, 2.0f, 0.12f, 0.9f, 77.0f},
      {"nearly gone, behind", 0.12f, 0.4f, 0.05f, 0.0f, 12.0f},
      {"melting at the end of its life", 0.3f, 0.0f, 0.045f, 0.0f, 58.0f},
  };
  constexpr float kRounding = 0.3f / 255.0f;
  const std::vector<uint8_t> transparent(size_t(kW) * kH * 4, 0);
  for (const Cloud& c : clouds) {
    SCOPED_TRACE(c.name);
    Pieces pieces{};
    debristest::Piece& p = pieces[0];
    p.x = 0.5f;
    p.y = 0.5f;
    p.vx = c.vx;
    p.life = c.life;
    p.size = c.size;
    p.seed = c.seed;
    p.lifeScale = 1.0f;
    p.z = c.z;
    DrawBothWays(debristest::kGasFire, pieces, transparent, 2.0f);
    if (HasFatalFailure()) return;
    FillAtlasWhite(debris);
    const DebrisMaterial& gasFire = kDebrisMaterials[debristest::kGasFire];
    tiled->Bind();
    AsEntryCall([&] { debris.Draw(quad, gasFire, kDt, float(kW) / float(kH), true); });
    reference->Bind();
    AsEntryCall([&] { debris.DrawReference(quad, gasFire, kDt, float(kW) / float(kH)); });
    const std::vector<float> got = tiled->ReadRGBA32F();
    const std::vector<float> want = reference->ReadRGBA32F();
    EXPECT_GE(ChangedPixels(want, transparent), 150) << "the cloud draws too little to test";
    // Pixels the reference covers, however faintly, that the tiled draw left empty.
    int lost = 0;
    for (size_t i = 0; i < want.size(); i += 4) {
      const bool drawn = *std::max_element(&want[i], &want[i] + 4) > 0.0f;
      const bool empty = *std::max_element(&got[i], &got[i] + 4) == 0.0f;
      lost += drawn && empty ? 1 : 0;
    }
    EXPECT_EQ(lost, 0) << "pixels of the rim outside the cloud's box";
    const Difference d = Compare(got, want);
    RecordProperty(std::string(c.name) + ": max |d| in 255ths",
                   std::to_string(255.0f * std::max({d.max[0], d.max[1], d.max[2], d.max[3]})));
    for (size_t ch = 0; ch < 4; ++ch)
      EXPECT_LE(d.max[ch], kRounding)
          << "channel " << ch << ": max |d| " << d.max[ch] * 255.0f << "/255";
  }
}

}  // namespace
