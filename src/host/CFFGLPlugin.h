#pragma once

#include <cstdint>
#include <string>

#include "host/CFFGLPluginManager.h"
#include "host/FFGLTypes.h"

using FFResult = uint32_t;
constexpr FFResult FF_SUCCESS = 0;
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;

// "FAIL" where an operation answers a text pointer.
inline const char* FailPointer() {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(FF_FAIL));
}

// The host-facing plug-in object: one virtual operation per host request, in the
// slot order hosts of this interface expect, with the default behaviour of each.
class CFFGLPlugin : public CFFGLPluginManager {
 public:
  explicit CFFGLPlugin(bool supportTopLeftTextureOrientation);
  ~CFFGLPlugin() override = default;

  virtual FFResult InitGL(const ffgl::Viewport* viewport);
  virtual FFResult DeInitGL();
  virtual const char* GetParameterDisplay(uint32_t index);
  virtual FFResult SetFloatParameter(uint32_t index, float value);
  virtual FFResult SetTextParameter(uint32_t index, const char* value);
  virtual float GetFloatParameter(uint32_t index);
  virtual const char* GetTextParameter(uint32_t index);
  virtual FFResult ProcessOpenGL(const ffgl::ProcessOpenGLData* data);
  virtual FFResult SetTime(double seconds);
  virtual void SetBeatInfo(float bpm, float barPhase);
  virtual void SetHostInfo(const char* name, const char* version);
  virtual void SetSampleRate(uint32_t rate);
  virtual void PrepareParameterEvents();
  virtual FFResult GetInputStatus(uint32_t index);
  virtual const char* GetShortName();
  virtual FFResult Connect();
  virtual FFResult Disconnect();
  virtual FFResult Resize(const ffgl::Viewport* viewport);

  bool Connected() const { return connected_; }
  void SetConnected(bool connected) { connected_ = connected; }
  const ffgl::Viewport& CurrentViewport() const { return viewport_; }
  float Bpm() const { return bpm_; }
  float BarPhase() const { return barPhase_; }
  double HostTime() const { return hostTime_; }
  uint32_t SampleRate() const { return sampleRate_; }
  const std::string& HostName() const { return hostName_; }
  const std::string& HostVersion() const { return hostVersion_; }
  bool SupportsSetTime() const { return supportsSetTime_; }
  bool SupportsTopLeftTextureOrientation() const { return supportsTopLeft_; }

 protected:
  void StoreViewport(const ffgl::Viewport& viewport) { viewport_ = viewport; }
  // The text a display query answers with; the host reads it before asking again. Per
  // instance, so two outputs' threads asking at once never write into each other's.
  char displayBuffer_[17] = {};

 private:
  bool supportsSetTime_ = true;
  bool supportsTopLeft_;
  int32_t topLeftEnabled_ = 0;
  bool connected_ = false;
  ffgl::Viewport viewport_{0, 0, 0, 0};
  float bpm_ = 120.0f;
  float barPhase_ = 0.0f;
  std::string hostName_;
  std::string hostVersion_;
  double hostTime_ = 0.0;
  uint32_t sampleRate_ = 0;
};
