#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/FrameClock.h"
#include "base/Param.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "host/CFFGLPlugin.h"

namespace ffglqs {

// Turns the host-facing object into something an effect is written against:
// parameters as objects that are also GLSL uniforms, one fragment program built from
// a fixed header, the parameter declarations and the effect's code, and a frame clock.
class Plugin : public CFFGLPlugin {
 public:
  explicit Plugin(bool supportTopLeftTextureOrientation);
  ~Plugin() override = default;

  FFResult InitGL(const ffgl::Viewport* viewport) override;
  FFResult DeInitGL() override;
  const char* GetParameterDisplay(uint32_t index) override;
  FFResult SetFloatParameter(uint32_t index, float value) override;
  FFResult SetTextParameter(uint32_t index, const char* value) override;
  float GetFloatParameter(uint32_t index) override;
  const char* GetTextParameter(uint32_t index) override;
  FFResult ProcessOpenGL(const ffgl::ProcessOpenGLData* data) override;
  void SetSampleRate(uint32_t rate) override;

  virtual FFResult Init() { return FF_SUCCESS; }
  virtual void Update() {}
  virtual FFResult Render(const ffgl::ProcessOpenGLData* data) = 0;
  virtual void Clean() {}

  void AddParam(const std::shared_ptr<Param>& param);
  void SetFragmentShader(std::string code) { fragmentCode_ = std::move(code); }
  std::shared_ptr<Param> GetParam(const std::string& name) const;
  const std::vector<std::shared_ptr<Param>>& Params() const { return params_; }

  void SendDefaultUniforms(ShaderProgram& program);
  void SendParams(ShaderProgram& program);
  std::string BuildFragmentSource(const std::string& code) const;

  // The size of the viewport the current frame is drawn with; outside a frame, the one
  // the host last reported.
  struct FrameSize {
    uint32_t width;
    uint32_t height;
  };
  FrameSize FrameViewportSize() const;

  const std::string& FragmentCode() const { return fragmentCode_; }
  const std::string& FragmentHeader() const { return fragmentHeader_; }
  const std::string& VertexCode() const { return vertexCode_; }
  const FrameClock& Clock() const { return clock_; }

 protected:
  void UpdateClock();
  void ResetTriggers();
  void AppendHeaderLines(const std::vector<const char*>& lines);

  std::string fragmentCode_;
  std::vector<std::shared_ptr<Param>> params_;
  ShaderProgram shader_;
  ScreenQuad quad_;
  FrameClock clock_;
  std::string fragmentHeader_;
  std::string vertexCode_;
};

// Lays out shader text the way the base writes it: a newline and two tabs before each
// line (a bare newline for an empty one), closed by a newline and one tab.
std::string ShaderLines(const std::vector<const char*>& lines);

}  // namespace ffglqs
