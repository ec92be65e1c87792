// The two symbols a host resolves in the plug-in library.
#include "host/PlugMain.h"

#if defined(_WIN32)
#define NOX_EXPORT extern "C" __declspec(dllexport)
#else
#define NOX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

NOX_EXPORT uint64_t plugMain(uint32_t functionCode, uint64_t inputValue, void* instanceId) {
  return DispatchPlugMain(functionCode, inputValue, instanceId);
}

NOX_EXPORT void SetLogCallback(ffgl::LogFn logFunction) { StoreLogCallback(logFunction); }
