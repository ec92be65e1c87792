#pragma once

#include <cstddef>

#include "base/gl/ContextSizePool.h"
#include "base/gl/RenderTarget.h"

// Format of the per-texel change (0 or 1) the reveal counts around each texel. 8 bits
// hold both exactly; a filtered read between texels is their mean to within the
// filter's fixed-point weights (a few 1/256 at most over the count's four reads), far
// below the 0.5 at which the rounded count would change.
constexpr GLenum kChangeFormat = GL_R8;

// The change target holds nothing from one frame to the next (the change pass fills
// every texel and the reveal pass reads it at once), so all reveals of one GL context
// and size share one. Its own type keeps it out of the list of working-size targets.
struct ChangeTarget {
  RenderTarget target;
  bool Created() const { return target.Created(); }
  void Release() { target.Release(); }
};

using SharedChangeTarget = ContextSizeEntry<ChangeTarget>;

// A slot holds one shared change target (`resource.target`) or nothing.
using ChangeTargetSlot = SharedChangeTarget*;

// Points the slot at the change target of the current context and this size, letting
// go of the one it held before if that differs; false (and an empty slot) when the
// target cannot be made.
bool AcquireChangeTarget(ChangeTargetSlot& slot, int width, int height);
void ReleaseChangeTarget(ChangeTargetSlot& slot);

// Number of change targets alive (for tests and leak checks).
size_t SharedChangeTargetCount();
