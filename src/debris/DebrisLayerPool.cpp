#include "debris/DebrisLayerPool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/GLContextHandle.h"

namespace {
std::vector<std::unique_ptr<SharedDebrisLayers>>& Pool() {
  // Destroyed when the library is unloaded; sets still listed then are forgotten
  // without a GL call (DebrisLayers makes none on destruction), since their context may
  // be gone.
  static std::vector<std::unique_ptr<SharedDebrisLayers>> pool;
  return pool;
}

bool Matches(const SharedDebrisLayers& entry, void* context, int width, int height) {
  return entry.context == context && entry.width == width && entry.height == height &&
         entry.layers.Created();
}
}  // namespace

bool AcquireDebrisLayers(DebrisLayersSlot& slot, int width, int height) {
  void* context = platform::CurrentGLContext();
  if (slot && Matches(*slot, context, width, height)) return true;
  ReleaseDebrisLayers(slot);
  if (width <= 0 || height <= 0) return false;
  for (auto& entry : Pool()) {
    if (Matches(*entry, context, width, height)) {
      ++entry->useCount;
      slot = entry.get();
      return true;
    }
  }
  auto entry = std::make_unique<SharedDebrisLayers>();
  entry->context = context;
  entry->width = width;
  entry->height = height;
  entry->useCount = 1;
  if (!entry->layers.Ensure(width, height)) return false;
  slot = entry.get();
  Pool().push_back(std::move(entry));
  return true;
}

void ReleaseDebrisLayers(DebrisLayersSlot& slot) {
  SharedDebrisLayers* entry = slot;
  slot = nullptr;
  if (!entry) return;
  if (--entry->useCount > 0) return;
  auto& pool = Pool();
  auto it = std::find_if(
      pool.begin(), pool.end(),
      [entry](const std::unique_ptr<SharedDebrisLayers>& e) { return e.get() == entry; });
  if (it == pool.end()) return;
  (*it)->layers.Release();
  pool.erase(it);
}

size_t SharedDebrisLayersCount() { return Pool().size(); }
