#pragma once

#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "pipeline/TargetPool.h"

// The reduced-size route: the main pass draws into a pooled working-size target, which
// one bilinear copy then enlarges into the host's frame buffer.
class ScaledOutput {
 public:
  // Binds a cleared working-size target with its viewport; false falls back to the
  // direct route for this frame.
  bool Begin(const char* vertex, int workWidth, int workHeight);
  // Copies the reduced picture into the frame buffer and viewport that are current.
  void Blit(const ScreenQuad& quad);
  // The frame took another route: the reduced target goes back to the pool.
  void Leave();
  void Release();

  PooledTargetSlot scaledTarget = nullptr;
  int scaledSize[2] = {0, 0};
  ShaderProgram blitProgram;
  bool blitFailed = false;
};
