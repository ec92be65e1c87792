/*
 * Reads rectangles of a GL frame buffer into vectors and converts 8-bit RGBA between straight and
 * premultiplied alpha. Both read-back functions share one template that borrows the caller's GL
 * state and puts it back. The conversions are plain CPU work on four-byte pixels and share one
 * rounding helper.
 */
#include "Pixels.h"

#include <GL/glew.h>

#include <algorithm>

namespace hostkit {
namespace {

template <typename T>
std::vector<T> Read(uint32_t fbo, int x, int y, int width, int height, GLenum type) {
  // A negative size would wrap to a huge size_t in the allocation below.
  if (width <= 0 || height <= 0) return {};
  std::vector<T> pixels(size_t(width) * size_t(height) * 4);
  GLint previousRead = 0;
  GLint previousAlignment = 4;
  GLint previousPackBuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previousPackBuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
  // instead of client memory.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // An alignment of 8 would pad a three-pixel RGBA8 row from 12 to 16 bytes, which the tightly
  // sized vector has no room for.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, type, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previousPackBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  return pixels;
}

// Adding half the denominator rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
// The denominator must not be zero.
uint8_t Round(unsigned numerator, unsigned denominator) {
  return static_cast<uint8_t>(std::min(255u, (numerator + denominator / 2) / denominator));
}

}  // namespace

std::vector<uint8_t> ReadPixelsRGBA8(uint32_t fbo, int x, int y, int width, int height) {
  return Read<uint8_t>(fbo, x, y, width, height, GL_UNSIGNED_BYTE);
}

std::vector<float> ReadPixelsRGBA32F(uint32_t fbo, int x, int y, int width, int height) {
  return Read<float>(fbo, x, y, width, height, GL_FLOAT);
}

std::vector<uint8_t> Premultiply(const std::vector<uint8_t>& straight) {
  std::vector<uint8_t> out(straight.size());
  for (size_t i = 0; i + 3 < straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    for (size_t c = 0; c < 3; ++c) out[i + c] = Round(straight[i + c] * a, 255);
    out[i + 3] = static_cast<uint8_t>(a);
  }
  return out;
}

std::vector<uint8_t> Unpremultiply(const std::vector<uint8_t>& premultiplied) {
  std::vector<uint8_t> out(premultiplied.size());
  for (size_t i = 0; i + 3 < premultiplied.size(); i += 4) {
    const unsigned a = premultiplied[i + 3];
    if (a == 0) {
      out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
      continue;
    }
    // Colour above alpha saturates: 200 at alpha 100 gives 510, capped to 255.
    for (size_t c = 0; c < 3; ++c) out[i + c] = Round(premultiplied[i + c] * 255u, a);
    out[i + 3] = static_cast<uint8_t>(a);
  }
  return out;
}

std::vector<uint8_t> SolidRGBA8(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b,
                                uint8_t a) {
  std::vector<uint8_t> out(size_t(width) * height * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    out[i] = r;
    out[i + 1] = g;
    out[i + 2] = b;
    out[i + 3] = a;
  }
  return out;
}

}  // namespace hostkit
