/*
 * Gives the default answer to each host request and keeps the state the host reports, such as
 * viewport, tempo, time and host names. Parameter access and drawing fail here until a derived
 * class overrides them.
 */
#include "host/CFFGLPlugin.h"

#include <cmath>
#include <cstdio>

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation)
    : supportsTopLeft_(supportTopLeftTextureOrientation) {
  (void)topLeftEnabled_;
}

FFResult CFFGLPlugin::InitGL(const ffgl::Viewport* viewport) {
  if (viewport) viewport_ = *viewport;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }

const char* CFFGLPlugin::GetParameterDisplay(uint32_t index) {
  const ParamInfo* info = FindParamInfo(index);
  // Text and file parameters answer with their own text. The others, including an index with no
  // record, are printed as a number, cut to the 16 characters that fit before the terminator; 0.5
  // reads 0.500000.
  if (info && ffgl::IsTextType(info->type)) return GetTextParameter(index);
  std::snprintf(displayBuffer_, sizeof(displayBuffer_), "%f",
                static_cast<double>(GetFloatParameter(index)));
  return displayBuffer_;
}

FFResult CFFGLPlugin::SetFloatParameter(uint32_t, float) { return FF_FAIL; }
FFResult CFFGLPlugin::SetTextParameter(uint32_t, const char*) { return FF_FAIL; }
float CFFGLPlugin::GetFloatParameter(uint32_t) { return 0.0f; }
const char* CFFGLPlugin::GetTextParameter(uint32_t) { return FailPointer(); }
FFResult CFFGLPlugin::ProcessOpenGL(const ffgl::ProcessOpenGLData*) { return FF_FAIL; }

FFResult CFFGLPlugin::SetTime(double seconds) {
  hostTime_ = seconds;
  return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float bpm, float barPhase) {
  // Both reach shaders as uniforms: a value that is not finite keeps the last one.
  if (std::isfinite(bpm)) bpm_ = bpm;
  if (std::isfinite(barPhase)) barPhase_ = barPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
  // A std::string must not be assigned a null pointer, so a missing name or version becomes empty
  // text.
  hostName_ = name ? name : "";
  hostVersion_ = version ? version : "";
}

void CFFGLPlugin::SetSampleRate(uint32_t rate) { sampleRate_ = rate; }
void CFFGLPlugin::PrepareParameterEvents() {}

FFResult CFFGLPlugin::GetInputStatus(uint32_t index) {
  // The test above zero comes before the cast, since a negative maximum would turn into a huge
  // unsigned one. With a maximum of 1, index 0 answers 1 and index 1 fails.
  return MaxInputs() > 0 && index < static_cast<uint32_t>(MaxInputs()) ? 1u : FF_FAIL;
}

const char* CFFGLPlugin::GetShortName() { return nullptr; }
FFResult CFFGLPlugin::Connect() { return FF_SUCCESS; }
FFResult CFFGLPlugin::Disconnect() { return FF_SUCCESS; }

FFResult CFFGLPlugin::Resize(const ffgl::Viewport* viewport) {
  if (viewport) viewport_ = *viewport;
  return FF_SUCCESS;
}
