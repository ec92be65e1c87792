// How a picture of one shape fills an output of another (--fit): whole inside it
// with bars (contain), filling it with the centre cut out (cover), or pulled to its
// shape (stretch).
#pragma once

#include <cstdint>

#include "Image.h"
#include "Options.h"

namespace noxrender {

struct FitPlan {
  Size output;  // what the files and pipes get
  Size effect;  // what the plug-in draws
  // The part of each input frame the plug-in is given (the whole frame but for cover).
  uint32_t cropX = 0, cropY = 0;
  Size crop;
  // Where the plug-in's picture lies in the output (contain: between the bars).
  uint32_t padX = 0, padY = 0;

  bool crops(Size input) const { return crop.width != input.width || crop.height != input.height; }
  bool pads() const { return effect.width != output.width || effect.height != output.height; }
};

// `input` of the clip into `output`; a same-shaped output needs none of it.
FitPlan PlanFit(Size input, Size output, FitMode mode);

// The rectangle of `picture` at (x, y).
Image Crop(const Image& picture, uint32_t x, uint32_t y, Size size);
// `picture` at (x, y) in a transparent picture of `size`.
Image Pad(const Image& picture, Size size, uint32_t x, uint32_t y);

}  // namespace noxrender
