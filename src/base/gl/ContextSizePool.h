#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/GLContextHandle.h"

// A process-wide list of GL resources that every user in one GL context shares by
// size, with use counts: a user holds a slot (an entry or nothing), and an entry is
// released with its last user. Two contexts may render on two threads at once, so the
// list is locked; an entry is only ever made, used and released in its own context
// (whose calls come one at a time), so GL work under the lock never waits on another
// thread's GL.
// `Resource` needs Created() and Release(); the caller says how to make one.
template <typename Resource>
struct ContextSizeEntry {
  void* context = nullptr;
  int width = 0;
  int height = 0;
  int useCount = 0;
  Resource resource;
};

template <typename Resource>
class ContextSizePool {
 public:
  using Entry = ContextSizeEntry<Resource>;
  using Slot = Entry*;

  // Points the slot at the entry of the current context and this size, letting go of
  // the one it held before if that differs. `make(resource, width, height)` makes a new
  // entry's resource; false (and an empty slot) when it cannot.
  template <typename Make>
  static bool Acquire(Slot& slot, int width, int height, Make make) {
    void* context = platform::CurrentGLContext();
    std::lock_guard<std::mutex> lock(Mutex());
    if (slot && Matches(*slot, context, width, height)) return true;
    ReleaseLocked(slot);
    if (width <= 0 || height <= 0) return false;
    for (auto& entry : Entries()) {
      if (Matches(*entry, context, width, height)) {
        ++entry->useCount;
        slot = entry.get();
        return true;
      }
    }
    auto entry = std::make_unique<Entry>();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    entry->useCount = 1;
    if (!make(entry->resource, width, height)) return false;
    slot = entry.get();
    Entries().push_back(std::move(entry));
    return true;
  }

  static void Release(Slot& slot) {
    std::lock_guard<std::mutex> lock(Mutex());
    ReleaseLocked(slot);
  }

  // Number of entries alive (for tests and leak checks).
  static size_t Count() {
    std::lock_guard<std::mutex> lock(Mutex());
    return Entries().size();
  }

 private:
  static void ReleaseLocked(Slot& slot) {
    Entry* entry = slot;
    slot = nullptr;
    if (!entry || --entry->useCount > 0) return;
    auto& entries = Entries();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [entry](const std::unique_ptr<Entry>& e) { return e.get() == entry; });
    if (it == entries.end()) return;
    (*it)->resource.Release();
    entries.erase(it);
  }

  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static bool Matches(const Entry& entry, void* context, int width, int height) {
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.resource.Created();
  }
  static std::vector<std::unique_ptr<Entry>>& Entries() {
    // Destroyed when the library is unloaded; entries still listed then are forgotten
    // without a GL call (the resources make none on destruction), since their context
    // may be gone.
    static std::vector<std::unique_ptr<Entry>> entries;
    return entries;
  }
};
