/*
 * Shares RGBA8 render targets through ContextSizePool; the lambda is how the pool makes a target
 * of the requested size for a slot.
 */
#include "pipeline/TargetPool.h"

using Pool = ContextSizePool<RenderTarget>;

bool AcquirePooledTarget(PooledTargetSlot& slot, int width, int height) {
  return Pool::Acquire(slot, width, height, [](RenderTarget& target, int w, int h) {
    return target.Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h), GL_RGBA8);
  });
}

void ReleasePooledTarget(PooledTargetSlot& slot) { Pool::Release(slot); }

size_t PooledTargetCount() { return Pool::Count(); }
