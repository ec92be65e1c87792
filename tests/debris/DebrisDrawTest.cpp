// The debris draw: compositing of scripted pieces with the effect picture into the
// frame buffer and viewport the host had current.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "DebrisFixture.h"
#include "HostGLState.h"
#include "PixelChecks.h"
#include "debris/DebrisMaterials.h"

namespace {

using debristest::Body;
using debristest::DebrisTest;
using debristest::Piece;
using debristest::Pieces;

std::array<int, 4> Texel(const std::vector<uint8_t>& rgba, size_t texel) {
  return {rgba[texel * 4], rgba[texel * 4 + 1], rgba[texel * 4 + 2], rgba[texel * 4 + 3]};
}

int Difference(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  int worst = 0;
  for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a[size_t(c)] - b[size_t(c)]));
  return worst;
}

TEST_F(DebrisTest, WithNoLivePieceTheOutputIsTheEffectPictureMadeValid) {
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  // A picture that is partly not premultiplied (colour above alpha), as an effect may
  // leave behind.
  std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* t = &picture[(size_t(y) * kWidth + size_t(x)) * 4];
      t[3] = uint8_t((x * 4) % 256);
      t[0] = uint8_t((y * 5) % 256);
      t[1] = uint8_t(255 - t[3]);
      t[2] = uint8_t(t[3] / 2);
    }
  }
  debristest::FillSource(debris, picture);
  Frame(Inputs(debristest::kSolid, 0.0f));
  const std::vector<uint8_t> out = output->ReadRGBA8();
  ASSERT_EQ(out.size(), picture.size());
  noxtest::ExpectValidPremultiplied(out, kWidth);
  int worst = 0;
  for (size_t i = 0; i < out.size() / 4; ++i) {
    const std::array<int, 4> src = Texel(picture, i);
    const std::array<int, 4> valid = {std::min(src[0], src[3]), std::min(src[1], src[3]),
                                      std::min(src[2], src[3]), src[3]};
    worst = std::max(worst, Difference(Texel(out, i), valid));
  }
  EXPECT_LE(worst, 1);
}

// A picture that is valid already reaches the host's buffer by the driver's copy, which
// must put every pixel where the pass would: in the host's viewport, wherever it starts,
// and nothing outside it.
TEST_F(DebrisTest, AValidPictureIsCopiedExactlyWhereThePassWouldDrawIt) {
  struct Case {
    const char* name;
    std::array<int, 4> viewport;
  };
  const Case cases[] = {
      {"the whole frame buffer", {0, 0, kWidth, kHeight}},
      {"a viewport away from the origin", {8, 6, 40, 30}},
      {"a viewport of one row", {3, 20, 50, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = c.viewport[2];
    const int h = c.viewport[3];
    debris.Release();
    ASSERT_TRUE(debris.EnsureDebris(w, h));
    std::vector<uint8_t> picture(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* t = &picture[(size_t(y) * size_t(w) + size_t(x)) * 4];
        t[3] = uint8_t((x * 9 + y * 4) % 256);
        t[0] = uint8_t(t[3] * ((x * 5) % 256) / 255);
        t[1] = uint8_t(t[3] * ((y * 11) % 256) / 255);
        t[2] = uint8_t(t[3] / 3);
      }
    }
    debristest::FillSource(debris, picture);
    std::vector<uint8_t> outputs[2];
    for (const bool valid : {false, true}) {
      output->Clear(1.0f, 0.0f, 1.0f, 1.0f);
      output->Bind();
      glViewport(c.viewport[0], c.viewport[1], w, h);
      const noxtest::HostGLState before = noxtest::HostGLState::Capture();
      DebrisSystem::Inputs in = Inputs(debristest::kSolid, 0.0f);
      in.pictureValid = valid;
      AsEntryCall([&] { debris.RenderDebris(quad, in); });
      EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
      ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      outputs[valid ? 1 : 0] = output->ReadRGBA8();
    }
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int px = x - c.viewport[0];
        const int py = y - c.viewport[1];
        const bool inside = px >= 0 && px < w && py >= 0 && py < h;
        const std::array<int, 4> want = inside ? Texel(picture, size_t(py) * size_t(w) + size_t(px))
                                               : std::array<int, 4>{255, 0, 255, 255};
        const std::array<int, 4> passed = noxtest::PixelAt(outputs[0], kWidth, x, y);
        const std::array<int, 4> copied = noxtest::PixelAt(outputs[1], kWidth, x, y);
        if (Difference(passed, want) > 0 || Difference(copied, want) > 0) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels unlike the picture in the viewport or the host's outside it";
  }
}

TEST_F(DebrisTest, DrawCoversExactlyTheHostsViewportAndRestoresItsState) {
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  debristest::FillSource(debris, 50, 100, 150, 200);
  output->Clear(1.0f, 0.0f, 1.0f, 1.0f);
  output->Bind();
  const int vp[4] = {8, 6, 40, 30};
  glViewport(vp[0], vp[1], vp[2], vp[3]);
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  AsEntryCall([&] { debris.RenderDebris(quad, Inputs(debristest::kDigital, 0.0f)); });
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));

  GLint unit = -1;
  GLint bound = -1;
  for (GLint u = 0; u < 8; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (bound != 0) unit = u;
  }
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(unit, -1) << "a texture is left bound on unit " << unit;

  const std::vector<uint8_t> out = output->ReadRGBA8();
  int wrongInside = 0;
  int wrongOutside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::array<int, 4> px = noxtest::PixelAt(out, kWidth, x, y);
      const bool inside = x >= vp[0] && x < vp[0] + vp[2] && y >= vp[1] && y < vp[1] + vp[3];
      if (inside && Difference(px, {50, 100, 150, 200}) > 1) ++wrongInside;
      if (!inside && Difference(px, {255, 0, 255, 255}) > 0) ++wrongOutside;
    }
  }
  EXPECT_EQ(wrongInside, 0) << "the viewport shows the effect picture";
  EXPECT_EQ(wrongOutside, 0) << "nothing is drawn outside the viewport";
}

// Still pieces of "Sand Dust" (round grains): one behind the performer, one flying at
// the camera, one exactly at the depth where "in front" begins (still behind), and one
// low above the floor, whose contact shadow falls on the bottom rows beyond the grain.
TEST_F(DebrisTest, AnOpaquePictureHidesPiecesBehindItAndTheirShadow) {
  enum { kBehind, kInFront, kAtTheLimit, kLow, kCount };
  Pieces pieces{};
  const float placed[kCount][4] = {
      // x, y, z, size
      {0.3f, 0.6f, 0.0f, 0.08f},
      {0.7f, 0.6f, -0.5f, 0.08f},
      {0.5f, 0.85f, -0.05f, 0.06f},
      {0.5f, 0.1f, 0.0f, 0.03f},
  };
  for (int k = 0; k < kCount; ++k) {
    Piece& p = pieces[size_t(k)];
    p.x = placed[k][0];
    p.y = placed[k][1];
    p.z = placed[k][2];
    p.size = placed[k][3];
    p.life = 0.8f;
    p.lifeScale = 1.0f;
  }
  // Where each lands on screen: perspective about the frame centre.
  const float aspect = float(kWidth) / float(kHeight);
  auto screenTexel = [&](int k) {
    const float persp = 2.0f / std::max(2.0f + placed[k][2], 0.35f);
    const float px = aspect * 0.5f + (placed[k][0] * aspect - aspect * 0.5f) * persp;
    const float py = 0.5f + (placed[k][1] - 0.5f) * persp;
    const int x = int(px / aspect * kWidth);
    const int y = int(py * kHeight);
    return size_t(y) * kWidth + size_t(x);
  };
  // The shadow probe: under the low grain, second row from the bottom (uv.y < 0.08).
  const size_t shadowTexel = size_t(1) * kWidth + size_t(kWidth / 2);

  struct Case {
    const char* name;
    std::array<int, 4> picture;
    bool behindHidden;
  };
  const Case cases[] = {
      {"opaque picture", {90, 60, 30, 255}, true},
      {"half transparent picture", {45, 30, 15, 128}, false},
      {"empty picture", {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
    debristest::FillSource(debris, uint8_t(c.picture[0]), uint8_t(c.picture[1]),
                           uint8_t(c.picture[2]), uint8_t(c.picture[3]));
    debristest::WritePieces(debris, pieces);
    Frame(Inputs(debristest::kSandDust, 0.0f));
    ASSERT_EQ(debristest::CountAlive(debristest::ReadPieces(debris)), kCount);
    const std::vector<uint8_t> out = output->ReadRGBA8();
    noxtest::ExpectValidPremultiplied(out, kWidth);

    const int behind = Difference(Texel(out, screenTexel(kBehind)), c.picture);
    const int atTheLimit = Difference(Texel(out, screenTexel(kAtTheLimit)), c.picture);
    const int shadow = Difference(Texel(out, shadowTexel), c.picture);
    const int front = Difference(Texel(out, screenTexel(kInFront)), c.picture);
    if (c.behindHidden) {
      EXPECT_EQ(behind, 0) << "a piece behind shows through an opaque picture";
      EXPECT_EQ(atTheLimit, 0) << "a piece at z = -0.05 is still behind";
      EXPECT_EQ(shadow, 0) << "the floor shadow shows through an opaque picture";
    } else {
      EXPECT_GT(behind, 8) << "the piece behind shows where the picture is not opaque";
      EXPECT_GT(atTheLimit, 8);
      EXPECT_GT(shadow, 8) << "the floor shadow shows where the picture is not opaque";
    }
    EXPECT_GT(front, 8) << "a piece flying at the camera passes in front";
    if (c.picture[3] == 0) {
      EXPECT_EQ(Texel(out, shadowTexel)[0], 0) << "the shadow is black";
    }

    // Everywhere away from the pieces the picture is unchanged.
    const std::array<int, 4> corner = Texel(out, size_t(kHeight - 1) * kWidth);
    EXPECT_EQ(Difference(corner, c.picture), 0);
    debris.Release();
  }
}

// Every material on a moving body over two frames: pieces are born and drawn, and the
// output stays valid premultiplied colour, free of NaN, in a float frame buffer.
TEST_F(DebrisTest, EveryMaterialDrawsValidPremultipliedColour) {
  constexpr int kW = 96;
  constexpr int kH = 72;
  std::string error;
  auto target = hostkit::OutputTarget::Create(kW, kH, &error, hostkit::TextureFormat::kRGBA32F);
  ASSERT_TRUE(target) << error;
  field = debristest::MakeBodyField(Body{});
  phys = debristest::MakeConstantTexture(0.4f, 0.1f, 0.0f, 0.0f);
  const std::array<float, 4> picture = {140.0f / 255, 84.0f / 255, 42.0f / 255, 179.0f / 255};
  for (int row = 0; row < kDebrisMaterialCount; ++row) {
    SCOPED_TRACE("material row " + std::to_string(row));
    ASSERT_TRUE(debris.EnsureDebris(kW, kH));
    debristest::FillSource(debris, uint8_t(140), uint8_t(84), uint8_t(42), uint8_t(179));
    for (int frame = 0; frame < 2; ++frame) {
      Frame(Inputs(row), target.get());
      const std::vector<float> out = target->ReadRGBA32F();
      noxtest::ExpectValidPremultiplied(out, kW, "frame " + std::to_string(frame));
      // Pieces are drawn in their birth frame already, with the tile just captured.
      float drawn = 0.0f;
      for (size_t i = 0; i < out.size(); ++i)
        drawn = std::max(drawn, std::fabs(out[i] - picture[i % 4]));
      EXPECT_GT(drawn, 0.01f) << "no piece was drawn in frame " << frame;
    }
    debris.Release();
  }
}

// A tile holds the effect picture around its piece as it was in the birth frame: a
// square of half-side `size` picture heights about the birth point.
TEST_F(DebrisTest, AtlasTilesCaptureThePictureAtBirthAndKeepIt) {
  ASSERT_TRUE(debris.EnsureDebris(kWidth, kHeight));
  field = debristest::MakeBodyField(Body{});
  phys = debristest::MakeConstantTexture(0.3f, 0.0f, 0.0f, 0.0f);
  // A linear ramp, so the filtered read at any point is known exactly.
  std::vector<uint8_t> ramp(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* t = &ramp[(size_t(y) * kWidth + size_t(x)) * 4];
      t[0] = uint8_t(4 * x);
      t[1] = uint8_t(5 * y);
      t[2] = 100;
      t[3] = 255;
    }
  }
  auto rampAt = [](float u, float v) {
    const float tx = std::clamp(u * kWidth - 0.5f, 0.0f, float(kWidth - 1));
    const float ty = std::clamp(v * kHeight - 0.5f, 0.0f, float(kHeight - 1));
    return std::array<int, 4>{int(std::lround(4 * tx)), int(std::lround(5 * ty)), 100, 255};
  };
  debristest::FillSource(debris, ramp);
  Frame(Inputs(debristest::kSolid));
  const Pieces born = debristest::ReadPieces(debris);
  const std::vector<uint8_t> atlas =
      noxtest::ReadTextureRGBA8(debris.CurrentAtlas().TextureId(), 384, 256);
  const float aspect = float(kWidth) / float(kHeight);
  int checked = 0;
  for (int i = 0; i < DebrisSystem::kPieces; ++i) {
    const Piece& p = born[size_t(i)];
    if (p.spawned < 0.5f) continue;
    SCOPED_TRACE("piece " + std::to_string(i) + ": " + p.Describe());
    ++checked;
    const int tileX = (i % 12) * 32;
    const int tileY = (i / 12) * 32;
    for (const int t : {0, 16, 31}) {
      for (const int s : {0, 16, 31}) {
        const float locX = (float(s) + 0.5f) / 32.0f * 2.0f - 1.0f;
        const float locY = (float(t) + 0.5f) / 32.0f * 2.0f - 1.0f;
        const std::array<int, 4> want = rampAt(p.x + locX * p.size / aspect, p.y + locY * p.size);
        const std::array<int, 4> got = noxtest::PixelAt(atlas, 384, tileX + s, tileY + t);
        EXPECT_LE(Difference(got, want), 2) << "tile texel (" << s << ", " << t << ")";
      }
    }
  }
  ASSERT_GT(checked, 0);

  // Later frames carry every tile over unchanged, whatever the picture does.
  debristest::FillSource(debris, 10, 20, 30, 255);
  Frame(Inputs(debristest::kSolid, 0.0f));
  EXPECT_EQ(noxtest::ReadTextureRGBA8(debris.CurrentAtlas().TextureId(), 384, 256), atlas);
}

}  // namespace
