/*
 * Hands out change targets from a pool kept per GL context and size, so slots that ask for the
 * same size share one texture.
 */
#include "pipeline/ChangeTargetPool.h"

#include <cstdint>

using Pool = ContextSizePool<ChangeTarget>;

bool AcquireChangeTarget(ChangeTargetSlot& slot, int width, int height) {
  return Pool::Acquire(slot, width, height, [](ChangeTarget& change, int w, int h) {
    return change.target.Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h), kChangeFormat);
  });
}

void ReleaseChangeTarget(ChangeTargetSlot& slot) { Pool::Release(slot); }

size_t SharedChangeTargetCount() { return Pool::Count(); }
