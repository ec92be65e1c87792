// The plug-in description, registered while the library loads.
#include <new>

#include "diagnostics/PerfLog.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "host/PluginInfo.h"

namespace {

FFResult CreateInstance(CFFGLPlugin** out) {
  if (!out) return FF_FAIL;
  *out = new (std::nothrow) ZURO_Tessel();
  return *out ? FF_SUCCESS : FF_FAIL;
}

const PluginInfo gPluginInfo(CreateInstance, "TQZX", "Nox Tessel", 2, 1, 1, 0, 0, "", "");

// Each performance-log line names the plug-in; diagnostics cannot see the description.
[[maybe_unused]] const bool gPerfLogNamed = [] {
  SetPerfLogPluginName(gPluginInfo.BasicInfo()->name);
  return true;
}();

}  // namespace

const PluginInfo* RegisteredPluginInfo() { return &gPluginInfo; }
