/*
 * Puts the debris bins into the shared pool, supplying the function that makes a set.
 */
#include "debris/DebrisBinPool.h"

using Pool = ContextSizePool<DebrisBins>;

bool AcquireDebrisBins(DebrisBinsSlot& slot, int width, int height) {
  // DebrisSystem passes twice the tile columns as width.
  return Pool::Acquire(slot, width, height, [](DebrisBins& bins, int w, int h) {
    // Integer bits, read texel by texel.
    return bins.target.Create(uint32_t(w), uint32_t(h), GL_RGBA32UI, GL_NEAREST);
  });
}

void ReleaseDebrisBins(DebrisBinsSlot& slot) { Pool::Release(slot); }

size_t SharedDebrisBinsCount() { return Pool::Count(); }
