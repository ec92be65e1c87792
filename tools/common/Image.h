// An 8-bit RGBA picture as files and pipes carry it: rows top to bottom, four bytes
// a pixel. Whether the colour is straight or premultiplied is up to the holder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace noxrender {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;

  Image() = default;
  Image(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
  bool empty() const { return width == 0 || height == 0; }
  size_t byteSize() const { return size_t(width) * height * 4; }
  uint8_t* pixel(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * width + x) * 4]; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Top-to-bottom <-> bottom-to-top (GL) row order; the operation is its own inverse.
void FlipRows(uint32_t width, uint32_t height, std::vector<uint8_t>* rgba);

// Resampled copy of a premultiplied picture (resampling straight colour would bleed
// the colour of invisible pixels into the edges). A tent filter that widens when
// shrinking, so a large reduction averages instead of skipping pixels.
Image ResamplePremultiplied(const Image& source, uint32_t width, uint32_t height);

// Straight <-> premultiplied, rounding to nearest; transparent pixels become zero.
Image Premultiplied(const Image& straight);
Image Straight(const Image& premultiplied);

// Number of pixels whose colour exceeds their alpha: a premultiplied picture that
// has any is not a valid one.
size_t CountColourAboveAlpha(const std::vector<uint8_t>& premultiplied);

}  // namespace noxrender
