/*
 * Fills the two description blocks that the host reads by address, copying short texts into fixed
 * fields and keeping long ones in its own strings.
 */
#include "host/PluginInfo.h"

#include <cstring>

namespace {

// Copies up to n characters, stopping after the first NUL; the rest stays zero.
void CopyField(char* dst, const char* src, size_t n) {
  // A null source leaves the field zeroed. A text that fills all n characters gets no terminator.
  if (!src) return;
  for (size_t i = 0; i < n; ++i) {
    dst[i] = src[i];
    if (src[i] == '\0') break;
  }
}

}  // namespace

PluginInfo::PluginInfo(CreateInstanceFn factory, const char* id, const char* name,
                       uint32_t apiMajor, uint32_t apiMinor, uint32_t pluginMajor,
                       uint32_t pluginMinor, uint32_t type, const char* description,
                       const char* about)
    : description_(description ? description : ""), about_(about ? about : ""), factory_(factory) {
  basic_.apiMajor = apiMajor;
  basic_.apiMinor = apiMinor;
  CopyField(basic_.uniqueId, id, sizeof(basic_.uniqueId));
  CopyField(basic_.name, name, sizeof(basic_.name));
  basic_.pluginType = type;
  extended_.pluginMajor = pluginMajor;
  extended_.pluginMinor = pluginMinor;
  // Points into this object's own strings, so the object must stay in place while the host uses
  // the block.
  extended_.description = description_.c_str();
  extended_.about = about_.c_str();
  extended_.dataSize = 0;
  extended_.data = nullptr;
}
