#pragma once

#include "base/gl/RenderTarget.h"

// Creates a field-size target afresh (releasing what it held). Half floats serve the
// scratch and simulation fields; the fields that fade or follow over time are kept in
// full floats (see kSettledFieldFormat).
inline bool RecreateFieldTarget(RenderTarget& target, int width, int height,
                                GLenum format = GL_RGBA16F, GLenum filter = GL_LINEAR) {
  target.Release();
  return target.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format, filter);
}

// Format of the temporal fields (smoothed mask, motion trail). In half floats a step
// smaller than half a unit of the last place rounds back to the stored value: with the
// per-frame rates of 240 frames per second the smoothed mask stalled up to 0.009 short
// of its input and a slow trail never fell. Full floats move by steps a million times
// smaller, and the shaders snap the last remnant (kSettle there) to the exact value.
constexpr GLenum kSettledFieldFormat = GL_RGBA32F;

// Clears a target to transparent black without touching the clear colour; the caller
// keeps the viewport and frame buffer bindings it had.
void ClearTarget(const RenderTarget& target);
