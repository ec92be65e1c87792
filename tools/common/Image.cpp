/*
 * Resamples, flips and checks 8-bit RGBA pictures held in memory. ResamplePremultiplied asks
 * BuildTaps for one table per axis and applies them in two passes: first along each row into
 * floats, then down the columns into bytes. Conversion between straight and premultiplied colour
 * is left to hostkit, so a straight picture has to go through Premultiplied before it is
 * resampled. No state is kept between calls.
 */
#include "Image.h"

#include <algorithm>
#include <cmath>

#include "Pixels.h"

namespace noxrender {
namespace {

// Weights of one output axis: for every output position the first source index and
// the normalised weights of the source samples it covers.
struct AxisTaps {
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
  std::vector<float> weights;  // count[i] entries per output i, back to back
  std::vector<size_t> offset;
};

// Works in source coordinates where sample centres are whole numbers. Going from 4 samples to 2,
// scale and radius are both 2; output 0 has its centre at 0.5 and covers samples 0 to 2 with raw
// weights 0.75, 0.75 and 0.25, stored as 3/7, 3/7 and 1/7.
AxisTaps BuildTaps(uint32_t sourceSize, uint32_t targetSize) {
  AxisTaps taps;
  taps.first.resize(targetSize);
  taps.count.resize(targetSize);
  taps.offset.resize(targetSize);
  const double scale = double(sourceSize) / double(targetSize);
  // At least 1, so that enlarging, where scale is below 1, still blends neighbouring samples.
  const double radius = std::max(1.0, scale);
  for (uint32_t i = 0; i < targetSize; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    // The +1 here and the -1 below leave out samples exactly radius away, whose weight would be 0.
    const long lo = std::max(0L, long(std::floor(centre - radius)) + 1);
    const long hi = std::min(long(sourceSize) - 1, long(std::ceil(centre + radius)) - 1);
    taps.offset[i] = taps.weights.size();
    double total = 0.0;
    std::vector<double> w;
    for (long s = lo; s <= hi; ++s) {
      const double v = std::max(0.0, 1.0 - std::fabs(s - centre) / radius);
      w.push_back(v);
      total += v;
    }
    if (w.empty() || total <= 0.0) {
      // The footprint fell between samples (can only happen at the very edge):
      // take the nearest one.
      const long nearest = std::clamp(long(std::lround(centre)), 0L, long(sourceSize) - 1);
      taps.first[i] = uint32_t(nearest);
      taps.count[i] = 1;
      taps.weights.push_back(1.0f);
      continue;
    }
    taps.first[i] = uint32_t(lo);
    taps.count[i] = uint32_t(w.size());
    // Dividing by the total keeps a flat colour flat, even where the picture's edge cuts the
    // footprint short.
    for (double v : w) taps.weights.push_back(float(v / total));
  }
  return taps;
}

}  // namespace

void FlipRows(uint32_t width, uint32_t height, std::vector<uint8_t>* rgba) {
  const size_t row = size_t(width) * 4;
  if (rgba == nullptr || rgba->size() < row * height) return;
  for (uint32_t y = 0; y < height / 2; ++y) {
    std::swap_ranges(rgba->begin() + y * row, rgba->begin() + (y + 1) * row,
                     rgba->begin() + (height - 1 - y) * row);
  }
}

Image ResamplePremultiplied(const Image& source, uint32_t width, uint32_t height) {
  if (source.width == width && source.height == height) return source;
  Image out(width, height);
  // BuildTaps divides by the target size and clamps to sourceSize - 1, so zero sizes must not
  // reach it; the caller gets a zero-filled picture instead.
  if (source.empty() || width == 0 || height == 0) return out;
  const AxisTaps tx = BuildTaps(source.width, width);
  const AxisTaps ty = BuildTaps(source.height, height);
  // Horizontal pass into floats, then vertical pass into bytes.
  std::vector<float> mid(size_t(width) * source.height * 4, 0.0f);
  for (uint32_t y = 0; y < source.height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (uint32_t k = 0; k < tx.count[x]; ++k) {
        const float w = tx.weights[tx.offset[x] + k];
        const uint8_t* p = source.pixel(tx.first[x] + k, y);
        for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
      }
      float* m = &mid[(size_t(y) * width + x) * 4];
      for (int c = 0; c < 4; ++c) m[c] = acc[c];
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (uint32_t k = 0; k < ty.count[y]; ++k) {
        const float w = ty.weights[ty.offset[y] + k];
        const float* m = &mid[(size_t(ty.first[y] + k) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += w * m[c];
      }
      uint8_t* p = out.pixel(x, y);
      const float a = std::clamp(acc[3], 0.0f, 255.0f);
      p[3] = uint8_t(std::lround(a));
      // Keep the result a valid premultiplied colour after rounding.
      for (int c = 0; c < 3; ++c)
        p[c] = uint8_t(std::min(long(p[3]), std::lround(std::clamp(acc[c], 0.0f, 255.0f))));
    }
  }
  return out;
}

Image Premultiplied(const Image& straight) {
  Image out;
  out.width = straight.width;
  out.height = straight.height;
  out.rgba = hostkit::Premultiply(straight.rgba);
  return out;
}

Image Straight(const Image& premultiplied) {
  Image out;
  out.width = premultiplied.width;
  out.height = premultiplied.height;
  out.rgba = hostkit::Unpremultiply(premultiplied.rgba);
  return out;
}

// A pixel counts once however many of its channels are too high: (30, 40, 5, 20) adds 1. Leftover
// bytes after the last whole pixel are ignored.
size_t CountColourAboveAlpha(const std::vector<uint8_t>& premultiplied) {
  size_t count = 0;
  for (size_t i = 0; i + 3 < premultiplied.size(); i += 4) {
    const uint8_t a = premultiplied[i + 3];
    if (premultiplied[i] > a || premultiplied[i + 1] > a || premultiplied[i + 2] > a) ++count;
  }
  return count;
}

}  // namespace noxrender
