// The person key's edge refined from the picture at field size, on a clip made from a
// real photo: the outline lies on the picture's edges more than the mask mapped from
// the crop did, is no softer, and stays within the reach of the mapped mask; away from
// the outline nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GLTest.h"
#include "Photos.h"
#include "base/gl/ScreenQuad.h"
#include "person/PersonKey.h"

using namespace person;

namespace {

constexpr int kW = 640, kH = 360;  // the clip
constexpr int kFieldW = 480, kFieldH = 270;
constexpr int kPhoto = 300, kPhotoX = 60, kPhotoY = 30;
constexpr int kReach = 2;  // the refinement's neighbourhood, in field texels

// The clip in GL row order: a grey stage, the photo's square at (kPhotoX, kPhotoY).
std::vector<float> Clip(const Photo& photo) {
  return PhotoOnStage(photo, kW, kH, kPhoto, kPhotoX, kPhotoY);
}

std::vector<float> ReadR(GLuint texture) {
  std::vector<float> v(size_t(kFieldW) * kFieldH * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, v.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  std::vector<float> r;
  for (size_t i = 0; i < v.size(); i += 4) r.push_back(v[i]);
  return r;
}

// The picture's luma gradient at a field texel (the clip read at the texel's centre).
float Gradient(const std::vector<float>& clip, int fx, int fy) {
  const auto luma = [&](int x, int y) {
    x = std::clamp(x, 0, kW - 1);
    y = std::clamp(y, 0, kH - 1);
    const float* p = &clip[(size_t(y) * kW + x) * 4];
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  };
  const int x = (2 * fx + 1) * kW / (2 * kFieldW), y = (2 * fy + 1) * kH / (2 * kFieldH);
  return std::hypot(luma(x + 2, y) - luma(x - 2, y), luma(x, y + 2) - luma(x, y - 2));
}

// Texels where the mask crosses one half against a right or upper neighbour, and the
// mean picture gradient there.
struct Outline {
  int crossings = 0;
  double gradient = 0.0;
  int soft = 0;  // texels strictly between 0.1 and 0.9
};

Outline OutlineOf(const std::vector<float>& m, const std::vector<float>& clip) {
  Outline o;
  for (int y = 0; y + 1 < kFieldH; ++y)
    for (int x = 0; x + 1 < kFieldW; ++x) {
      const float v = m[size_t(y) * kFieldW + x];
      if (v > 0.1f && v < 0.9f) ++o.soft;
      const float right = m[size_t(y) * kFieldW + x + 1], up = m[size_t(y + 1) * kFieldW + x];
      if ((v >= 0.5f) != (right >= 0.5f) || (v >= 0.5f) != (up >= 0.5f)) {
        ++o.crossings;
        o.gradient += Gradient(clip, x, y);
      }
    }
  if (o.crossings) o.gradient /= o.crossings;
  return o;
}

class PersonEdgeTest : public noxtest::GLTest {};

TEST_F(PersonEdgeTest, OutlineMovesOntoThePicturesEdges) {
  const Photo photo = LoadPhoto(SkimageDataPath("camera.png"));
  ASSERT_TRUE(photo.Loaded()) << "bash scripts/setup.sh installs python3-skimage";
  const std::vector<float> clip = Clip(photo);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kW, kH, 0, GL_RGBA, GL_FLOAT, clip.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  ScreenQuad quad;
  ASSERT_TRUE(quad.Initialise());
  PersonKey key;
  const PersonKey::Inputs in{texture, kW, kH, {1.0f, 1.0f}, kFieldW, kFieldH};
  // Found among the candidates, then the crop settles on the person.
  for (int frame = 0; frame < 6; ++frame)
    ASSERT_EQ(key.Run(quad, in, true), PersonKey::Outcome::kKeyed) << key.Reason();
  const std::vector<float> raw = ReadR(key.RawKey());
  const std::vector<float> refined = ReadR(key.Key());

  const Outline before = OutlineOf(raw, clip), after = OutlineOf(refined, clip);
  ASSERT_GT(before.crossings, 200) << "the person is found";
  // Measured: a mean gradient of 0.474 at the mapped outline, 0.493 at the refined one;
  // 1706 texels between 0.1 and 0.9 before, 1139 after.
  EXPECT_GT(after.gradient, before.gradient * 1.02) << "the outline lies on the picture's edges";
  EXPECT_LT(after.soft, before.soft * 4 / 5) << "and is narrower";
  int changedAway = 0;
  for (int y = 0; y < kFieldH; ++y)
    for (int x = 0; x < kFieldW; ++x) {
      float lo = 1.0f, hi = 0.0f;
      for (int j = -kReach; j <= kReach; ++j)
        for (int i = -kReach; i <= kReach; ++i) {
          const float v = raw[size_t(std::clamp(y + j, 0, kFieldH - 1)) * kFieldW +
                              size_t(std::clamp(x + i, 0, kFieldW - 1))];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      const float r = refined[size_t(y) * kFieldW + x];
      ASSERT_GE(r, lo - 1e-3f) << x << "," << y;
      ASSERT_LE(r, hi + 1e-3f) << x << "," << y;
      if (hi - lo < 0.01f && r != raw[size_t(y) * kFieldW + x]) ++changedAway;
    }
  EXPECT_EQ(changedAway, 0) << "texels away from the outline keep the mapped mask";

  key.Release();
  quad.Release();
  glDeleteTextures(1, &texture);
}

}  // namespace
