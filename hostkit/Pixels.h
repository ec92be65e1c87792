// Pixel read-back and the conversions between straight and premultiplied 8-bit RGBA
// that a host performs around a plug-in.
#pragma once

#include <cstdint>
#include <vector>

namespace hostkit {

// Reads a rectangle of a frame buffer (0 = the default one) in GL row order. The
// caller's read-frame-buffer binding and pack alignment are restored afterwards.
std::vector<uint8_t> ReadPixelsRGBA8(uint32_t fbo, int x, int y, int width, int height);
std::vector<float> ReadPixelsRGBA32F(uint32_t fbo, int x, int y, int width, int height);

// Straight -> premultiplied: rgb * a / 255, rounded to nearest.
std::vector<uint8_t> Premultiply(const std::vector<uint8_t>& straight);
// Premultiplied -> straight: rgb * 255 / a rounded and capped at 255; a = 0 gives
// transparent black.
std::vector<uint8_t> Unpremultiply(const std::vector<uint8_t>& premultiplied);

// One RGBA8 pixel repeated width * height times.
std::vector<uint8_t> SolidRGBA8(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b,
                                uint8_t a);

}  // namespace hostkit
