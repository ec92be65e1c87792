#pragma once

#include <cstddef>

#include "base/gl/GL.h"

// The host may enter a frame with blending, scissor, depth, stencil or face culling
// on and with any blend functions or colour masks; the debris passes need all of them
// neutral. This saves what the host had for the draw buffers the passes use, sets the
// neutral state for the life of the object and puts the host's back afterwards. Only
// those draw buffers are touched: per-buffer state on the others stays the host's.
// Inside a frame the frame record has already switched off scissor, depth, stencil,
// culling and rasterizer discard and holds the first draw buffers' blending switches
// and colour masks, so only the rest is read here.
class ScopedDebrisRasterState {
 public:
  // The piece draws' colour and glow (ScopedPieceLayerBlending).
  static constexpr int kDrawBuffers = 2;

  ScopedDebrisRasterState();
  ~ScopedDebrisRasterState();
  ScopedDebrisRasterState(const ScopedDebrisRasterState&) = delete;
  ScopedDebrisRasterState& operator=(const ScopedDebrisRasterState&) = delete;

 private:
  struct DrawBufferState {
    GLboolean blend = GL_FALSE;
    GLint srcRgb = GL_ONE, dstRgb = GL_ZERO, srcAlpha = GL_ONE, dstAlpha = GL_ZERO;
    GLint equationRgb = GL_FUNC_ADD, equationAlpha = GL_FUNC_ADD;
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  };
  bool inFrame_ = false;
  DrawBufferState buffers_[kDrawBuffers];
  // Scissor, depth, stencil, culling, rasterizer discard (read outside a frame only).
  static constexpr size_t kSwitchCount = 5;
  GLboolean switches_[kSwitchCount] = {};
};

// The blending of the piece draws, which write a colour to draw buffer 0 and a glow to
// draw buffer 1 (each draw maps them to its group's layers): premultiplied over for the
// colour (later pieces over earlier ones: GL keeps primitive order), glow added up, and
// the strongest floor shadow in the glow's alpha (the behind glow's alpha stays 0).
// Turned off again at the end, back to the neutral state.
class ScopedPieceLayerBlending {
 public:
  static constexpr int kDrawBuffers = 2;
  ScopedPieceLayerBlending();
  ~ScopedPieceLayerBlending();
  ScopedPieceLayerBlending(const ScopedPieceLayerBlending&) = delete;
  ScopedPieceLayerBlending& operator=(const ScopedPieceLayerBlending&) = delete;
};
