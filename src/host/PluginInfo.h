#pragma once

#include <string>

#include "host/CFFGLPlugin.h"
#include "host/FFGLTypes.h"

using CreateInstanceFn = FFResult (*)(CFFGLPlugin** out);

// The static description of the plug-in that the entry answers codes 0 and 13 from.
class PluginInfo {
 public:
  PluginInfo(CreateInstanceFn factory, const char* id, const char* name, uint32_t apiMajor,
             uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, uint32_t type,
             const char* description, const char* about);

  const ffgl::PluginInfoBlock* BasicInfo() const { return &basic_; }
  const ffgl::PluginExtendedInfoBlock* ExtendedInfo() const { return &extended_; }
  CreateInstanceFn Factory() const { return factory_; }

 private:
  ffgl::PluginInfoBlock basic_{};
  ffgl::PluginExtendedInfoBlock extended_{};
  std::string description_;
  std::string about_;
  CreateInstanceFn factory_;
};

// The description registered while the library loads; null before that.
const PluginInfo* RegisteredPluginInfo();
