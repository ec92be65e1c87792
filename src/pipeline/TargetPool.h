#pragma once

#include <cstddef>

#include "base/gl/ContextSizePool.h"
#include "base/gl/RenderTarget.h"

// Working-size RGBA8 targets that instances in the same GL context share.
using PooledTarget = ContextSizeEntry<RenderTarget>;

// A slot holds one pooled target (`resource`) or nothing.
using PooledTargetSlot = PooledTarget*;

bool AcquirePooledTarget(PooledTargetSlot& slot, int width, int height);
void ReleasePooledTarget(PooledTargetSlot& slot);

// Number of entries alive (for tests and leak checks).
size_t PooledTargetCount();
