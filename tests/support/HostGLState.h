// The part of the host's GL state a plug-in call must leave as it found it: frame
// buffer bindings, viewport, vertex array and array buffer, the raster switches a pass
// could change (blending, scissor, depth, stencil, culling, sRGB writes, colour mask),
// current program and active texture unit, the 2D texture and sampler object of each of
// the first 16 texture units, and no error.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace noxtest {

struct HostGLState {
  int drawFramebuffer = 0;
  int readFramebuffer = 0;
  int viewport[4] = {0, 0, 0, 0};
  int program = 0;
  int activeTexture = 0;  // GL_TEXTURE0 + unit
  int vertexArray = 0;
  int arrayBuffer = 0;
  // GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE,
  // GL_FRAMEBUFFER_SRGB, in that order.
  bool switches[6] = {};
  bool colourMask[4] = {true, true, true, true};
  int scissorBox[4] = {0, 0, 0, 0};
  int blendFunc[4] = {0, 0, 0, 0};  // source and destination, colour then alpha
  static constexpr int kTextureUnits = 16;
  int texture2D[kTextureUnits] = {};  // GL_TEXTURE_BINDING_2D per unit
  int sampler[kTextureUnits] = {};    // GL_SAMPLER_BINDING per unit
  unsigned error = 0;                 // first pending glGetError, 0 = GL_NO_ERROR

  // Reads the state of the current context (the active unit is left as it was); drains
  // every pending GL error and keeps the first one.
  static HostGLState Capture();
  std::string Describe() const;
};

// Same bindings, viewport, program and texture unit as `before`, and no GL error
// pending in `after`.
::testing::AssertionResult HostStateRestored(const HostGLState& before, const HostGLState& after);

}  // namespace noxtest
