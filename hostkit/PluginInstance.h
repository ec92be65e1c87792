// One plug-in instance created the way a host creates it (code 18) and driven with
// the per-instance codes. The instance keeps its library loaded and de-instantiates
// itself (code 19) when destroyed, unless that already happened. Every call answers a
// Status; nothing here aborts on a misbehaving plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FFGLTypes.h"
#include "ParameterRecord.h"
#include "PluginLibrary.h"
#include "Status.h"

namespace hostkit {

class PluginInstance {
 public:
  // Needs a current GL context on the calling thread, as every host provides.
  static std::unique_ptr<PluginInstance> Create(std::shared_ptr<const PluginLibrary> library,
                                                const ffgl::Viewport& viewport, std::string* error);

  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  void* handle() const { return handle_; }
  bool alive() const { return handle_ != nullptr; }
  const PluginLibrary& library() const { return *library_; }
  const ffgl::Viewport& viewport() const { return viewport_; }

  Status SetParameter(uint32_t index, float value);  // code 8
  // Code 9 as a float; FAIL answers come back as an error.
  Status GetParameter(uint32_t index, float* value) const;
  Status SetTime(double seconds);                                           // 20
  Status SetBeatInfo(float bpm, float barPhase);                            // 38
  Status SetHostInfo(const std::string& name, const std::string& version);  // 39
  Status SetSampleRate(uint32_t rate);                                      // 40
  Status Resize(const ffgl::Viewport& viewport);                            // 23
  Status Connect();                                                         // 21
  Status Disconnect();                                                      // 22

  // Code 17 with the given inputs (null entries are skipped; an empty list sends zero
  // inputs) drawing into hostFbo. The host's frame buffer and viewport are whatever
  // the caller bound; see OutputTarget::Bind.
  Status ProcessFrame(const std::vector<const ffgl::TextureDesc*>& inputs, uint32_t hostFbo);
  Status ProcessFrame(const ffgl::TextureDesc& input, uint32_t hostFbo);

  // Code 19. Needs the instance's GL context current. Later calls on this object
  // answer an error without reaching the plug-in.
  Status DeInstantiate();

  // Parameter table read through this instance (display names included).
  bool ReadParameters(std::vector<ParameterRecord>* out, std::string* error) const;
  std::string DisplayName(uint32_t index) const;

 private:
  PluginInstance(std::shared_ptr<const PluginLibrary> library, void* handle,
                 const ffgl::Viewport& viewport);
  Status Check(const char* what, uint64_t answer) const;
  Status Dead(const char* what) const;

  std::shared_ptr<const PluginLibrary> library_;
  void* handle_;
  ffgl::Viewport viewport_;
};

}  // namespace hostkit
