#pragma once

#include "base/gl/GL.h"

// The blending of the piece draws, which write a colour to draw buffer 0 and a glow to
// draw buffer 1 (each draw maps them to its group's layers): premultiplied over for the
// colour (later pieces over earlier ones: GL keeps primitive order), glow added up, and
// the strongest floor shadow in the glow's alpha (the behind glow's alpha stays 0).
// The host's blend functions of those two buffers are kept by the state keeper before
// they change; blending is off again at the end, as every other pass expects.
class ScopedPieceLayerBlending {
 public:
  static constexpr int kDrawBuffers = 2;
  ScopedPieceLayerBlending();
  ~ScopedPieceLayerBlending();
  ScopedPieceLayerBlending(const ScopedPieceLayerBlending&) = delete;
  ScopedPieceLayerBlending& operator=(const ScopedPieceLayerBlending&) = delete;
};
