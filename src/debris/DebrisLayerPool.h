#pragma once

#include <cstddef>

#include "base/gl/ContextSizePool.h"
#include "debris/DebrisLayers.h"

// The piece layers hold nothing from one draw to the next (each draw clears them,
// fills them and composites them at once), so all debris systems of one GL context and
// output size draw through one set: several debris instances at 1080p keep 63 MB, not
// 63 MB each.
using SharedDebrisLayers = ContextSizeEntry<DebrisLayers>;

// A slot holds one shared set of layers (`resource`) or nothing.
using DebrisLayersSlot = SharedDebrisLayers*;

// Points the slot at the set of the current context and this size, letting go of the
// set it held before if that differs; false (and an empty slot) when the layers cannot
// be made.
bool AcquireDebrisLayers(DebrisLayersSlot& slot, int width, int height);
void ReleaseDebrisLayers(DebrisLayersSlot& slot);

// Number of sets alive (for tests and leak checks).
size_t SharedDebrisLayersCount();
