#pragma once

#include "base/gl/RenderTarget.h"

// Creates a field-size RGBA16F target afresh (releasing what it held).
inline bool RecreateFieldTarget(RenderTarget& target, int width, int height) {
  target.Release();
  return target.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), GL_RGBA16F);
}

// Clears a target to transparent black without touching the clear colour; the caller
// keeps the viewport and frame buffer bindings it had.
void ClearTarget(const RenderTarget& target);
