/*
 * Moves piece state between Piece structs and the stage textures of a DebrisSystem, and builds the
 * input textures that the tests feed to it. WritePieces and ReadPieces share one order of 16
 * floats, four per stage, so a state written to the current set reads back field for field. The
 * texture makers all end in MakeFloatTexture, which samples a function at texel centres.
 * Everything that touches a texture needs the GL context to be current.
 */
#include "DebrisFixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "PixelChecks.h"

namespace debristest {

namespace {
using Values = std::array<float, 16>;

// Element s * 4 + c is channel c of stage s: gravity is element 5, the green channel of stage 1.
// PieceOf must list the fields in this same order.
Values ValuesOf(const Piece& p) {
  return {p.x,    p.y,    p.vx,      p.vy,        p.life, p.gravity, p.angle, p.spin,
          p.size, p.seed, p.spawned, p.lifeScale, p.z,    p.zv,      p.tilt,  p.tiltSpeed};
}

Piece PieceOf(const Values& v) {
  Piece p;
  float* fields[16] = {&p.x,     &p.y,    &p.vx,   &p.vy,       &p.life,    &p.gravity,
                       &p.angle, &p.spin, &p.size, &p.seed,     &p.spawned, &p.lifeScale,
                       &p.z,     &p.zv,   &p.tilt, &p.tiltSpeed};
  for (size_t k = 0; k < 16; ++k) *fields[k] = v[k];
  return p;
}
}  // namespace

bool Piece::Finite() const {
  // Catches NaN and both infinities in all 16 fields.
  for (float v : ValuesOf(*this))
    if (!std::isfinite(v)) return false;
  return true;
}

std::string Piece::Describe() const {
  std::ostringstream out;
  out << "pos (" << x << ", " << y << ") vel (" << vx << ", " << vy << ") life " << life
      << " gravity " << gravity << " size " << size << " spawned " << spawned << " z " << z
      << " zv " << zv;
  return out.str();
}

Pieces ReadPieces(const DebrisSystem& debris) {
  // Starts at zero, so pieces that a short read-back does not cover come out with life 0 and count
  // as dead.
  std::array<Values, DebrisSystem::kPieces> values{};
  for (int s = 0; s < DebrisSystem::kStages; ++s) {
    const std::vector<float> texels =
        noxtest::ReadTextureRGBA32F(debris.CurrentStage(s).TextureId(), DebrisSystem::kPieces, 1);
    // i * 4 + 3 is the last channel of texel i, so an empty or short read-back ends the loop
    // instead of being read past its end.
    for (int i = 0; i < DebrisSystem::kPieces && size_t(i * 4 + 3) < texels.size(); ++i)
      for (int c = 0; c < 4; ++c) values[size_t(i)][size_t(s * 4 + c)] = texels[size_t(i * 4 + c)];
  }
  Pieces pieces{};
  for (size_t i = 0; i < pieces.size(); ++i) pieces[i] = PieceOf(values[i]);
  return pieces;
}

void WritePieces(const DebrisSystem& debris, const Pieces& pieces) {
  for (int s = 0; s < DebrisSystem::kStages; ++s) {
    std::vector<float> texels(size_t(DebrisSystem::kPieces) * 4);
    for (int i = 0; i < DebrisSystem::kPieces; ++i) {
      const Values values = ValuesOf(pieces[size_t(i)]);
      // Stage 2, for example, takes elements 8 to 11, which are size, seed, spawned and lifeScale.
      for (int c = 0; c < 4; ++c) texels[size_t(i * 4 + c)] = values[size_t(s * 4 + c)];
    }
    glBindTexture(GL_TEXTURE_2D, debris.CurrentStage(s).TextureId());
    // Replaces the texels but keeps the texture's storage and id, so whatever refers to the
    // texture sees the new state.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, DebrisSystem::kPieces, 1, GL_RGBA, GL_FLOAT,
                    texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

int CountAlive(const Pieces& pieces) {
  // A piece whose life is NaN is not counted, as NaN > 0 is false.
  return static_cast<int>(
      std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.Alive(); }));
}

std::unique_ptr<hostkit::InputTexture> MakeFloatTexture(int width, int height,
                                                        const TexelFunction& f) {
  std::vector<float> texels(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // With a width of 4, u takes the values 0.125, 0.375, 0.625 and 0.875.
      const std::array<float, 4> t =
          f((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
      std::copy(t.begin(), t.end(), texels.begin() + (ptrdiff_t(y) * width + x) * 4);
    }
  }
  std::string error;
  auto texture = hostkit::InputTexture::FromFloat(uint32_t(width), uint32_t(height), texels.data(),
                                                  hostkit::TextureFormat::kRGBA32F, &error);
  // The ASSERT macros return without a value and cannot be used here, so a failed creation is
  // reported and the caller still gets the empty pointer.
  EXPECT_TRUE(texture) << error;
  return texture;
}

std::unique_ptr<hostkit::InputTexture> MakeConstantTexture(float r, float g, float b, float a) {
  return MakeFloatTexture(4, 4, [=](float, float) { return std::array<float, 4>{r, g, b, a}; });
}

float Body::Distance(float u, float v) const { return std::hypot(u - cx, v - cy); }

std::unique_ptr<hostkit::InputTexture> MakeBodyField(const Body& body) {
  return MakeFloatTexture(160, 120, [body](float u, float v) {
    // Positive within the body, zero on the outline, negative outside. At distance 0.2 from the
    // centre of a body of radius 0.25 it is 0.05, giving mask 1, narrow 1 (clamped from 1.5) and
    // wide 0.75.
    const float inside = body.radius - body.Distance(u, v);
    const float mask = inside > 0.0f ? 1.0f : 0.0f;
    const float narrow = std::clamp(0.5f + inside * 20.0f, 0.0f, 1.0f);
    const float wide = std::clamp(0.5f + inside * 5.0f, 0.0f, 1.0f);
    return std::array<float, 4>{mask, narrow, wide, 0.0f};
  });
}

std::unique_ptr<hostkit::InputTexture> MakeEmptyField() { return MakeConstantTexture(0, 0, 0, 0); }

void FillSource(const DebrisSystem& debris, const std::vector<uint8_t>& rgba) {
  const RenderTarget* source = debris.SourceTarget();
  ASSERT_NE(source, nullptr);
  // GL reads width * height * 4 bytes from the pointer without knowing the vector's length, so the
  // size has to match first.
  ASSERT_EQ(rgba.size(), size_t(source->Width()) * source->Height() * 4);
  glBindTexture(GL_TEXTURE_2D, source->TextureId());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(source->Width()), GLsizei(source->Height()),
                  GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

void FillSource(const DebrisSystem& debris, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const RenderTarget* source = debris.SourceTarget();
  // Needed here as well as in the other overload, because the size is taken from the target before
  // that one is called.
  ASSERT_NE(source, nullptr);
  std::vector<uint8_t> rgba(size_t(source->Width()) * source->Height() * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = a;
  }
  FillSource(debris, rgba);
}

}  // namespace debristest
