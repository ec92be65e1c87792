// The built-in demo clip: a figure with a patterned body that dances across an
// otherwise transparent frame, so that an effect has a subject (alpha), movement
// (motion, inertia, debris) and texture (zoom and shift) to work with.
#pragma once

#include <cstdint>

#include "Image.h"

namespace noxrender {

// The frame at `seconds` of clip time as straight RGBA, top row first. A pure
// function of its arguments: the same time always gives the same pixels.
Image RenderDemoFrame(uint32_t width, uint32_t height, double seconds);

}  // namespace noxrender
