#include "platform/GLContextHandle.h"

#if defined(_WIN32)
#include <windows.h>

namespace platform {
void* CurrentGLContext() { return reinterpret_cast<void*>(wglGetCurrentContext()); }
}  // namespace platform

#else
#include <dlfcn.h>

namespace platform {
namespace {

using GetCurrentContextFn = void* (*)();

// Hosts create their context through EGL or GLX; we link neither, so the lookups
// happen at run time in whatever the host has loaded.
GetCurrentContextFn LookUp(const char* symbol, const char* library) {
  if (void* fn = dlsym(RTLD_DEFAULT, symbol)) return reinterpret_cast<GetCurrentContextFn>(fn);
  if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
    void* fn = dlsym(handle, symbol);
    dlclose(handle);  // RTLD_NOLOAD took a reference on a library that stays loaded
    return reinterpret_cast<GetCurrentContextFn>(fn);
  }
  return nullptr;
}

struct ContextQueries {
  GetCurrentContextFn egl = LookUp("eglGetCurrentContext", "libEGL.so.1");
  GetCurrentContextFn glx = LookUp("glXGetCurrentContext", "libGLX.so.0");
};

}  // namespace

void* CurrentGLContext() {
  static const ContextQueries queries;
  if (queries.egl) {
    if (void* ctx = queries.egl()) return ctx;
  }
  if (queries.glx) return queries.glx();
  return nullptr;
}

}  // namespace platform
#endif
