#pragma once

#include <cstddef>

#include "base/gl/ContextSizePool.h"
#include "base/gl/RenderTarget.h"

// The tile bins of the debris draw hold nothing from one frame to the next (each draw
// clears them, fills them and reads them at once), so all debris systems of one GL
// context and output size draw through one set. Its own type keeps it apart from every
// other shared target of the same size.
struct DebrisBins {
  RenderTarget target;
  bool Created() const { return target.Created(); }
  void Release() { target.Release(); }
};

using SharedDebrisBins = ContextSizeEntry<DebrisBins>;

// A slot holds one shared set of bins (`resource.target`) or nothing.
using DebrisBinsSlot = SharedDebrisBins*;

// Points the slot at the bins of the current context and this size in texels, letting
// go of the ones it held before if that differs; false (and an empty slot) when they
// cannot be made.
bool AcquireDebrisBins(DebrisBinsSlot& slot, int width, int height);
void ReleaseDebrisBins(DebrisBinsSlot& slot);

// Number of sets of bins alive (for tests and leak checks).
size_t SharedDebrisBinsCount();
