/*
 * Shares debris layers through the pool.
 */
#include "debris/DebrisLayerPool.h"

using Pool = ContextSizePool<DebrisLayers>;

// Ensure releases a half-made set before returning false, so a failure leaves no GL objects in it.
bool AcquireDebrisLayers(DebrisLayersSlot& slot, int width, int height) {
  return Pool::Acquire(slot, width, height,
                       [](DebrisLayers& layers, int w, int h) { return layers.Ensure(w, h); });
}

void ReleaseDebrisLayers(DebrisLayersSlot& slot) { Pool::Release(slot); }

size_t SharedDebrisLayersCount() { return Pool::Count(); }
