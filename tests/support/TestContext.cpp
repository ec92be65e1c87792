/*
 * Holds one lazily created GL context and one loaded plug-in for the whole process. Both live in a
 * single state object whose mutex covers creation and lookup, so concurrent first calls create
 * each of them once.
 */
#include "TestContext.h"

#include <mutex>

namespace noxtest {

const char* PluginPath() { return NOX_PLUGIN_PATH; }
const char* SourceDir() { return NOX_SOURCE_DIR; }

namespace {

struct Shared {
  std::mutex mutex;
  bool contextTried = false;
  std::unique_ptr<hostkit::GLContext> context;
  std::string contextError;
  std::shared_ptr<hostkit::PluginLibrary> plugin;
  std::string pluginError;
};

Shared& State() {
  // Never destroyed: the context and the library must outlive every static object of
  // the test program that might still refer to them at exit.
  static Shared* shared = new Shared();
  return *shared;
}

}  // namespace

hostkit::GLContext* SharedContext(std::string* error) {
  Shared& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.contextTried) {
    // Set before the attempt, so a failure is remembered too and later callers get the stored
    // reason instead of a new try.
    state.contextTried = true;
    state.context = hostkit::GLContext::Create(&state.contextError);
  }
  if (!state.context && error) *error = state.contextError;
  return state.context.get();
}

bool MakeSharedContextCurrent(std::string* error) {
  hostkit::GLContext* context = SharedContext(error);
  if (context == nullptr) return false;
  // The lock is already released here; currency belongs to the calling thread.
  if (context->IsCurrent()) return true;
  return context->MakeCurrent(error);
}

std::shared_ptr<hostkit::PluginLibrary> SharedPlugin(std::string* error) {
  Shared& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // A stored error text stops further load attempts.
  if (!state.plugin && state.pluginError.empty()) {
    state.plugin = hostkit::PluginLibrary::Load(PluginPath(), &state.pluginError);
  }
  if (!state.plugin && error) *error = state.pluginError;
  return state.plugin;
}

}  // namespace noxtest
