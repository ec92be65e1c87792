#pragma once

#include <cstddef>

#include "base/gl/RenderTarget.h"

// Process-wide list of working-size RGBA8 targets that instances in the same GL
// context share, with use counts. No lock: every instance runs on the host's GL thread.
struct PooledTarget {
  void* context = nullptr;
  int width = 0;
  int height = 0;
  GLenum format = GL_RGBA8;
  int useCount = 0;
  RenderTarget target;
};

// A slot holds one pooled target or nothing.
using PooledTargetSlot = PooledTarget*;

bool AcquirePooledTarget(PooledTargetSlot& slot, int width, int height);
void ReleasePooledTarget(PooledTargetSlot& slot);

// Number of entries alive (for tests and leak checks).
size_t PooledTargetCount();
