/*
 * Works out how a picture of one shape goes into an output of another, and does the row copies for
 * cropping and padding. PlanFit only computes sizes and offsets; its crop rectangle suits Crop and
 * its padding offsets suit Pad.
 */
#include "OutputFit.h"

#include <algorithm>
#include <cstring>

namespace noxrender {
namespace {

// a * b / c, rounded to nearest, at least 1.
uint32_t Scaled(uint32_t a, uint32_t b, uint32_t c) {
  // The product is taken in 64 bits because two large sides can overflow 32. The divisor must not
  // be 0.
  return std::max<uint32_t>(1, uint32_t((uint64_t(a) * b + c / 2) / c));
}

}  // namespace

// For a 1920x1080 input and a 1000x1000 output, contain gives a 1000x563 effect with padY 218,
// leaving 219 rows after it. Cover crops 1080x1080 from the input at cropX 420. Stretch, or an
// equal shape, keeps the whole input and fills the output.
FitPlan PlanFit(Size input, Size output, FitMode mode) {
  FitPlan plan;
  plan.output = output;
  plan.effect = output;
  plan.crop = input;
  // Compared exactly: the shapes differ when w_in * h_out != w_out * h_in.
  const uint64_t wide = uint64_t(input.width) * output.height;
  const uint64_t tall = uint64_t(output.width) * input.height;
  if (wide == tall || mode == FitMode::kStretch) return plan;
  if (mode == FitMode::kContain) {
    if (wide > tall) {  // the input is wider: bars above and below
      plan.effect = {output.width, Scaled(output.width, input.height, input.width)};
    } else {
      plan.effect = {Scaled(output.height, input.width, input.height), output.height};
    }
    // The limits keep the unsigned subtractions below from wrapping around.
    plan.effect.width = std::min(plan.effect.width, output.width);
    plan.effect.height = std::min(plan.effect.height, output.height);
    plan.padX = (output.width - plan.effect.width) / 2;
    plan.padY = (output.height - plan.effect.height) / 2;
    return plan;
  }
  // Cover: the largest centre part of the input with the output's shape.
  if (wide > tall) {
    plan.crop = {Scaled(input.height, output.width, output.height), input.height};
  } else {
    plan.crop = {input.width, Scaled(input.width, output.height, output.width)};
  }
  plan.crop.width = std::min(plan.crop.width, input.width);
  plan.crop.height = std::min(plan.crop.height, input.height);
  plan.cropX = (input.width - plan.crop.width) / 2;
  plan.cropY = (input.height - plan.crop.height) / 2;
  return plan;
}

// The rectangle must lie inside the picture, as nothing is checked here; offsets and sizes from
// PlanFit do.
Image Crop(const Image& picture, uint32_t x, uint32_t y, Size size) {
  Image out(size.width, size.height);
  for (uint32_t row = 0; row < size.height; ++row) {
    std::memcpy(out.pixel(0, row), picture.pixel(x, y + row), size_t(size.width) * 4);
  }
  return out;
}

// Needs the picture to fit at the given offset, and writes only the pixels it covers.
Image Pad(const Image& picture, Size size, uint32_t x, uint32_t y) {
  Image out(size.width, size.height);
  for (uint32_t row = 0; row < picture.height; ++row) {
    std::memcpy(out.pixel(x, y + row), picture.pixel(0, row), size_t(picture.width) * 4);
  }
  return out;
}

}  // namespace noxrender
