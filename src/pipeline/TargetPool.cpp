#include "pipeline/TargetPool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/GLContextHandle.h"

namespace {
std::vector<std::unique_ptr<PooledTarget>>& Pool() {
  // Destroyed when the library is unloaded; targets still listed then are forgotten
  // without a GL call (RenderTarget makes none on destruction), since their context
  // may be gone.
  static std::vector<std::unique_ptr<PooledTarget>> pool;
  return pool;
}

bool Matches(const PooledTarget& entry, void* context, int width, int height) {
  return entry.context == context && entry.width == width && entry.height == height &&
         entry.format == GL_RGBA8 && entry.target.Created();
}
}  // namespace

bool AcquirePooledTarget(PooledTargetSlot& slot, int width, int height) {
  void* context = platform::CurrentGLContext();
  if (slot && Matches(*slot, context, width, height)) return true;
  ReleasePooledTarget(slot);
  if (width <= 0 || height <= 0) return false;
  for (auto& entry : Pool()) {
    if (Matches(*entry, context, width, height)) {
      ++entry->useCount;
      slot = entry.get();
      return true;
    }
  }
  auto entry = std::make_unique<PooledTarget>();
  entry->context = context;
  entry->width = width;
  entry->height = height;
  entry->useCount = 1;
  if (!entry->target.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), GL_RGBA8))
    return false;
  slot = entry.get();
  Pool().push_back(std::move(entry));
  return true;
}

void ReleasePooledTarget(PooledTargetSlot& slot) {
  PooledTarget* entry = slot;
  slot = nullptr;
  if (!entry) return;
  if (--entry->useCount > 0) return;
  auto& pool = Pool();
  auto it = std::find_if(pool.begin(), pool.end(),
                         [entry](const std::unique_ptr<PooledTarget>& e) { return e.get() == entry; });
  if (it == pool.end()) return;
  (*it)->target.Release();
  pool.erase(it);
}

size_t PooledTargetCount() { return Pool().size(); }
