/*
 * Keeps an effect's parameters in one list and uses it both to register them with the host and to
 * feed them to the shader. A parameter's position in that list is the index the host later passes
 * to the getters and setters. InitGL joins header, parameter uniforms and effect code into one
 * program, so parameters, header lines and code must be in place before it runs. ProcessOpenGL
 * then advances the clock, sends the uniforms, lets the effect update and draw, and clears the
 * triggers.
 */
#include "base/Plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/gl/HostStateKeeper.h"
#include "platform/Clock.h"

namespace ffglqs {

// For example, {"a", ""} becomes "\n\t\ta\n\n\t", so whatever is appended next starts on a line of
// its own.
std::string ShaderLines(const std::vector<const char*>& lines) {
  std::string text;
  for (const char* line : lines) {
    text += '\n';
    if (*line) {
      text += "\t\t";
      text += line;
    }
  }
  text += "\n\t";
  return text;
}

Plugin::Plugin(bool supportTopLeftTextureOrientation)
    : CFFGLPlugin(supportTopLeftTextureOrientation),
      clock_(platform::MonotonicNanoseconds()),
      fragmentHeader_(
          ShaderLines({"#version 410 core", "out vec4 fragColor;", "uniform vec2 resolution;",
                       "uniform float time;", "uniform float deltaTime;", "uniform int frame;",
                       "uniform float bpm;", "uniform float phase;"})) {}

void Plugin::AppendHeaderLines(const std::vector<const char*>& lines) {
  fragmentHeader_ += ShaderLines(lines);
}

void Plugin::AddParam(const std::shared_ptr<Param>& param) {
  if (!param) return;
  // The index is the position the parameter takes at the push_back below, so the two must stay in
  // step.
  const auto index = static_cast<uint32_t>(params_.size());
  const int32_t type = param->GetType();
  if (auto range = std::dynamic_pointer_cast<ParamRange>(param)) {
    SetParamInfo(index, param->GetName().c_str(), type, param->GetValue());
    // The record keeps the parameter's own units: no clamping of the default.
    if (ParamInfo* record = FindParamInfo(index)) record->defaultValue = param->GetValue();
    SetParamRange(index, range->GetRange().min, range->GetRange().max);
  } else if (auto option = std::dynamic_pointer_cast<ParamOption>(param)) {
    const auto& options = option->GetOptions();
    SetOptionParamInfo(index, param->GetName().c_str(), static_cast<uint32_t>(options.size()),
                       param->GetValue());
    // Each option's value is its position: the third one is registered as 2.0.
    for (uint32_t i = 0; i < options.size(); ++i)
      SetParamElementInfo(index, i, options[i].name.c_str(), static_cast<float>(i));
  } else if (auto file = std::dynamic_pointer_cast<ParamFile>(param)) {
    SetFileParamInfo(index, param->GetName().c_str(), file->GetExtensions(),
                     file->GetText().c_str());
  } else if (auto text = std::dynamic_pointer_cast<ParamText>(param)) {
    SetTextParamInfo(index, param->GetName().c_str(), type, text->GetText().c_str());
  } else {
    SetParamInfo(index, param->GetName().c_str(), type, param->GetValue());
  }
  params_.push_back(param);
}

// With duplicate names the first one added wins; an unknown name gives null.
std::shared_ptr<Param> Plugin::GetParam(const std::string& name) const {
  for (const auto& param : params_)
    if (param->GetName() == name) return param;
  return nullptr;
}

FFResult Plugin::SetFloatParameter(uint32_t index, float value) {
  if (index >= params_.size()) return FF_FAIL;
  params_[index]->SetValue(value);
  return FF_SUCCESS;
}

FFResult Plugin::SetTextParameter(uint32_t index, const char* value) {
  if (index >= params_.size()) return FF_FAIL;
  auto text = std::dynamic_pointer_cast<ParamText>(params_[index]);
  if (!text) return FF_FAIL;
  text->SetText(value);
  return FF_SUCCESS;
}

float Plugin::GetFloatParameter(uint32_t index) {
  return index < params_.size() ? params_[index]->GetValue() : 0.0f;
}

const char* Plugin::GetTextParameter(uint32_t index) {
  if (index >= params_.size()) return FailPointer();
  auto text = std::dynamic_pointer_cast<ParamText>(params_[index]);
  return text ? text->GetText().c_str() : FailPointer();
}

const char* Plugin::GetParameterDisplay(uint32_t index) {
  if (index >= params_.size() || ffgl::IsTextType(params_[index]->GetType())) return FailPointer();
  // Room for any finite float: at most a sign, 39 digits, the point and six decimals, 47
  // characters.
  char formatted[64];
  std::snprintf(formatted, sizeof(formatted), "%f",
                static_cast<double>(params_[index]->GetValue()));
  // Zeroed first so that a shorter text leaves no tail of the previous one. At most 16 characters
  // are copied: 1234567936.000000 loses its last zero. The next call overwrites the buffer,
  // whichever parameter it asks about.
  std::memset(displayBuffer_, 0, sizeof(displayBuffer_));
  std::memcpy(displayBuffer_, formatted, std::min<size_t>(std::strlen(formatted), 16));
  return displayBuffer_;
}

void Plugin::SetSampleRate(uint32_t rate) { CFFGLPlugin::SetSampleRate(rate); }

std::string Plugin::BuildFragmentSource(const std::string& code) const {
  // The header goes first because #version must precede all other code, and the effect's code goes
  // last because GLSL needs uniforms declared before use. Names are pasted in unchanged, so they
  // must be valid GLSL identifiers.
  std::string source = fragmentHeader_;
  for (const auto& param : params_) {
    const int32_t type = param->GetType();
    // SendParams skips the same type and makes the same bool or float choice; change both
    // together.
    if (type == ffgl::kTypeBuffer) continue;
    source += (type == ffgl::kTypeBoolean || type == ffgl::kTypeEvent) ? "uniform bool "
                                                                       : "uniform float ";
    source += param->GetName();
    source += ";\n";
  }
  source += code;
  return source;
}

FFResult Plugin::InitGL(const ffgl::Viewport* viewport) {
  const std::string fragment = BuildFragmentSource(fragmentCode_);
  if (!shader_.Compile(vertexCode_.c_str(), fragment.c_str())) {
    // Every failure path comes through here, so Clean() can run without Init() having run or
    // succeeded.
    DeInitGL();
    return FF_FAIL;
  }
  if (!quad_.Initialise(false)) {
    DeInitGL();
    return FF_FAIL;
  }
  // Init() runs before the viewport is stored, so CurrentViewport() does not yet give the size
  // passed to this call.
  if (Init() == FF_FAIL) {
    DeInitGL();
    return FF_FAIL;
  }
  if (viewport) StoreViewport(*viewport);
  return FF_SUCCESS;
}

FFResult Plugin::DeInitGL() {
  shader_.FreeGLResources();
  quad_.Release();
  // The effect's clean-up comes last, when the shader and quad have already been released.
  Clean();
  return FF_SUCCESS;
}

void Plugin::UpdateClock() {
  if (HostClockMode())
    clock_.AdvanceHost(HostTime());
  else
    clock_.AdvanceWall(platform::MonotonicNanoseconds());
}

void Plugin::SendDefaultUniforms(ShaderProgram& program) {
  program.Set("time", clock_.Time());
  program.Set("deltaTime", clock_.DeltaTime());
  program.Set("frame", static_cast<int>(clock_.Frame()));
  const FrameSize size = FrameViewportSize();
  program.Set("resolution", static_cast<float>(size.width), static_cast<float>(size.height));
  program.Set("bpm", Bpm());
  program.Set("phase", BarPhase());
}

Plugin::FrameSize Plugin::FrameViewportSize() const {
  // A host may draw an instance at a size it never announced with a resize: the
  // viewport the frame is drawn with is the truth for that frame.
  if (const ffglex::HostStateKeeper* keeper = ffglex::HostStateKeeper::Open()) {
    // This is the viewport from when the keeper opened, so a pass drawing into a smaller target
    // still gets the whole frame's size. Entries 2 and 3 are width and height; if either is zero,
    // the last reported size is used.
    const GLint* vp = keeper->HostViewport();
    if (vp[2] > 0 && vp[3] > 0) return {static_cast<uint32_t>(vp[2]), static_cast<uint32_t>(vp[3])};
  }
  return {CurrentViewport().width, CurrentViewport().height};
}

void Plugin::SendParams(ShaderProgram& program) {
  for (const auto& param : params_) {
    const int32_t type = param->GetType();
    if (type == ffgl::kTypeBuffer) continue;
    // Any nonzero value counts as true, so 0.3 is sent as 1.
    if (type == ffgl::kTypeBoolean || type == ffgl::kTypeEvent)
      program.Set(param->GetName().c_str(), param->GetValue() != 0.0f ? 1 : 0);
    else
      program.Set(param->GetName().c_str(), param->EffectiveValue());
  }
}

void Plugin::ResetTriggers() {
  for (const auto& param : params_)
    if (std::dynamic_pointer_cast<ParamTrigger>(param)) param->SetValue(0.0f);
}

FFResult Plugin::ProcessOpenGL(const ffgl::ProcessOpenGLData* data) {
  // The entry call's state keeper puts back every binding and switch of the host's the
  // frame changes, its program included.
  UpdateClock();
  // Bound before any uniform is sent, since plain glUniform calls write to the program in use.
  glUseProgram(shader_.ProgramId());
  SendDefaultUniforms(shader_);
  SendParams(shader_);
  // Runs after the parameters are sent: a value changed here reaches the shader in the next frame
  // unless Update() sends it itself.
  Update();
  const FFResult result = Render(data);
  // Cleared only after drawing, and even if Render() failed, so a trigger lasts for one frame.
  ResetTriggers();
  return result;
}

}  // namespace ffglqs
