/*
 * Checks pixel buffers for valid premultiplied colour, looks up and compares single pixels, and
 * reads textures back through a temporary frame buffer. Buffers are tightly packed RGBA rows, so a
 * pixel starts at (y * width + x) * 4. The checks return a gtest result that names the first bad
 * pixel, and the Expect forms turn that into a non-fatal failure. The texture readers need a
 * current GL context.
 */
#include "PixelChecks.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Pixels.h"

namespace noxtest {
namespace {

std::string Where(size_t texel, int width) {
  std::ostringstream out;
  // A width of zero or less counts as 1, which avoids dividing by zero. With width 4, texel 10 is
  // pixel (2, 2).
  const size_t w = width > 0 ? size_t(width) : 1;
  out << "pixel (" << texel % w << ", " << texel / w << ")";
  return out.str();
}

// Reads a texture by attaching it to a temporary frame buffer.
template <typename Reader>
auto ReadTexture(uint32_t texture, Reader reader) -> decltype(reader(0u)) {
  // Draw and read bindings are saved separately because they may differ, and binding to
  // GL_FRAMEBUFFER below replaces both.
  GLint previousDraw = 0;
  GLint previousRead = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  auto pixels = reader(fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  // Deleted only after the old bindings are back, since deleting a bound frame buffer would reset
  // its binding to 0.
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

}  // namespace

::testing::AssertionResult IsValidPremultiplied(const std::vector<uint8_t>& rgba, int width) {
  // Whole pixels only, so that reading i + 3 below stays inside the buffer. An empty buffer
  // passes.
  if (rgba.size() % 4 != 0) {
    return ::testing::AssertionFailure() << "buffer size " << rgba.size() << " is not RGBA";
  }
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    // Colour multiplied by alpha cannot exceed alpha: (200, 100, 0, 128) fails because 200 > 128.
    if (rgba[i] > a || rgba[i + 1] > a || rgba[i + 2] > a) {
      return ::testing::AssertionFailure()
             << Where(i / 4, width) << " is not premultiplied: rgba = (" << int(rgba[i]) << ", "
             << int(rgba[i + 1]) << ", " << int(rgba[i + 2]) << ", " << a << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsValidPremultiplied(const std::vector<float>& rgba, int width,
                                                float tolerance) {
  if (rgba.size() % 4 != 0) {
    return ::testing::AssertionFailure() << "buffer size " << rgba.size() << " is not RGBA";
  }
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const float* p = &rgba[i];
    bool finite = true;
    for (int c = 0; c < 4; ++c) finite = finite && std::isfinite(p[c]);
    const float a = p[3];
    // The tolerance widens both ends of each range. With a = 0.5 and tolerance 0.01, a channel of
    // 0.505 passes and 0.52 fails.
    bool ok = finite && a >= -tolerance && a <= 1.0f + tolerance;
    for (int c = 0; ok && c < 3; ++c) ok = p[c] >= -tolerance && p[c] <= a + tolerance;
    if (!ok) {
      return ::testing::AssertionFailure()
             << Where(i / 4, width) << " is not valid premultiplied colour: rgba = (" << p[0]
             << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

void ExpectValidPremultiplied(const std::vector<uint8_t>& rgba, int width,
                              const std::string& label) {
  EXPECT_TRUE(IsValidPremultiplied(rgba, width)) << label;
}

void ExpectValidPremultiplied(const std::vector<float>& rgba, int width, const std::string& label,
                              float tolerance) {
  EXPECT_TRUE(IsValidPremultiplied(rgba, width, tolerance)) << label;
}

std::array<int, 4> PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  // A negative coordinate wraps to a huge unsigned index, which does no harm because the next line
  // rejects it before any read.
  const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
  // A y past the top is caught by the buffer size rather than a height. The answer of -1 cannot be
  // mistaken for a real byte, which is 0 to 255.
  if (x < 0 || y < 0 || x >= width || i + 3 >= rgba.size()) return {-1, -1, -1, -1};
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::array<float, 4> PixelAt(const std::vector<float>& rgba, int width, int x, int y) {
  const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
  // NAN compares unequal to everything, itself included, so an equality check on an outside pixel
  // fails.
  if (x < 0 || y < 0 || x >= width || i + 3 >= rgba.size()) return {NAN, NAN, NAN, NAN};
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::vector<uint8_t> ReadTextureRGBA8(uint32_t texture, int width, int height) {
  return ReadTexture(
      texture, [&](GLuint fbo) { return hostkit::ReadPixelsRGBA8(fbo, 0, 0, width, height); });
}

std::vector<float> ReadTextureRGBA32F(uint32_t texture, int width, int height) {
  return ReadTexture(
      texture, [&](GLuint fbo) { return hostkit::ReadPixelsRGBA32F(fbo, 0, 0, width, height); });
}

int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // 255 is the largest difference two bytes can have, so mismatched sizes exceed any smaller limit
  // a test sets.
  if (a.size() != b.size()) return 255;
  int worst = 0;
  // The subtraction is done in int, so 10 against 250 gives 240 and not a wrapped byte. Two empty
  // pictures give 0.
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

}  // namespace noxtest
