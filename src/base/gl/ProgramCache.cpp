#include "base/gl/ProgramCache.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace program_cache {

struct Entry {
  void* context;
  std::string key;
  GLuint program;
  int references;
  StageSources sources;
};

namespace {
struct Cache {
  std::mutex mutex;
  std::vector<std::unique_ptr<Entry>> entries;
};

Cache& TheCache() {
  // Destroyed when the library is unloaded, so that a host that loads it again finds
  // nothing left of the previous load. Entries still listed then belong to instances
  // the host never destroyed, in contexts that may be gone: they are freed without
  // any GL call.
  static Cache cache;
  return cache;
}
}  // namespace

Entry* Acquire(void* context, const std::string& key) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto& entry : cache.entries) {
    // A program deleted behind the cache's back is never handed out again.
    if (entry->context == context && entry->key == key && glIsProgram(entry->program)) {
      ++entry->references;
      return entry.get();
    }
  }
  return nullptr;
}

Entry* Insert(void* context, const std::string& key, GLuint program, StageSources sources) {
  auto entry = std::make_unique<Entry>(Entry{context, key, program, 1, std::move(sources)});
  Entry* raw = entry.get();
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entries.push_back(std::move(entry));
  return raw;
}

void Release(Entry* entry) {
  if (!entry) return;
  Cache& cache = TheCache();
  std::unique_ptr<Entry> last;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (--entry->references > 0) return;
    auto it = std::find_if(cache.entries.begin(), cache.entries.end(),
                           [entry](const std::unique_ptr<Entry>& e) { return e.get() == entry; });
    if (it == cache.entries.end()) return;
    last = std::move(*it);
    cache.entries.erase(it);
  }
  if (glIsProgram(last->program)) glDeleteProgram(last->program);
}

GLuint ProgramOf(const Entry* entry) { return entry ? entry->program : 0; }

size_t Size() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.entries.size();
}

std::vector<StageSources> LiveSources() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  std::vector<StageSources> sources;
  for (const auto& entry : cache.entries) sources.push_back(entry->sources);
  return sources;
}

}  // namespace program_cache
