#pragma once

#include "base/gl/GL.h"

// A sampler object for reading a texture texel by texel: nearest filtering, clamped
// edges. Bound on the unit of a linearly filtered texture, it lets one pass read that
// texture's texels exactly at their centres (texture() with coordinates on the centres)
// while other passes filter it. On rasterisers that check every texelFetch's index
// (llvmpipe) such a read costs about two thirds of a texelFetch, and past the edge it
// repeats the outer texel as a clamped index would.
class TexelSampler {
 public:
  TexelSampler() = default;
  ~TexelSampler() = default;
  TexelSampler(const TexelSampler&) = delete;
  TexelSampler& operator=(const TexelSampler&) = delete;

  // Needs a current context; the sampler belongs to that context's share group.
  bool Create();
  void Release();
  bool Created() const { return sampler_ != 0; }
  GLuint Id() const { return sampler_; }

 private:
  GLuint sampler_ = 0;
};
