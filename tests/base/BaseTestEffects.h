// Small effects written against the plug-in base, for driving it without the framework.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "base/Effect.h"
#include "base/Param.h"

namespace basetest {

// The fragment code of SmallEffect: it reads every standard uniform and both
// parameters, so all of them are active in the linked program.
inline const char* kSmallEffectCode =
    "void main()\n"
    "{\n"
    "\tfragColor = texture(inputTexture, i_uv) * 0.0 + vec4(time + deltaTime + float(frame) + "
    "resolution.x + resolution.y + bpm + phase + A + B);\n"
    "}\n";

// A range parameter A (2.5 in 0..5) and an option parameter B (three options,
// default 1), with switches for failing or throwing at the hooks.
class SmallEffect : public ffglqs::Effect {
 public:
  SmallEffect() : ffglqs::Effect(false) {
    AddParam(ffglqs::ParamRange::Create("A", 2.5f, {0.0f, 5.0f}));
    AddParam(
        ffglqs::ParamOption::Create("B", {{"Zero", 10.0f}, {"One", 20.0f}, {"Two", 30.0f}}, 1.0f));
    SetFragmentShader(kSmallEffectCode);
  }

  FFResult Init() override {
    ++initCalls;
    return failInit ? FF_FAIL : FF_SUCCESS;
  }
  void Update() override { ++updateCalls; }
  FFResult Render(const ffgl::ProcessOpenGLData*) override {
    ++renderCalls;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    programDuringRender = static_cast<GLuint>(current);
    if (throwInRender) throw std::runtime_error("render failed");
    return renderResult;
  }
  void Clean() override { ++cleanCalls; }

  ShaderProgram& MainProgram() { return shader_; }
  const ScreenQuad& Quad() const { return quad_; }

  bool failInit = false;
  bool throwInRender = false;
  FFResult renderResult = FF_SUCCESS;
  int initCalls = 0;
  int updateCalls = 0;
  int renderCalls = 0;
  int cleanCalls = 0;
  GLuint programDuringRender = 0;
};

// One parameter of every kind the base knows, for the per-kind rules.
class KindsEffect : public ffglqs::Effect {
 public:
  KindsEffect() : ffglqs::Effect(false) {
    AddParam(std::make_shared<ffglqs::ParamBool>("Flag", true));
    AddParam(std::make_shared<ffglqs::ParamEvent>("Pulse"));
    AddParam(std::make_shared<ffglqs::ParamTrigger>("Fire"));
    AddParam(std::make_shared<ffglqs::ParamText>("Caption", "hello"));
    AddParam(std::make_shared<ffglqs::ParamFile>("Image", std::vector<std::string>{"png", "jpg"},
                                                 "a.png"));
    AddParam(std::make_shared<ffglqs::Param>("Spectrum", ffgl::kTypeBuffer, 0.0f));
    AddParam(ffglqs::ParamRange::Create("Level", 0.5f, {0.0f, 1.0f}));
    SetFragmentShader("void main() { fragColor = vec4(Level); }\n");
  }
  FFResult Render(const ffgl::ProcessOpenGLData*) override { return FF_SUCCESS; }
};

// Indices of KindsEffect's parameters.
enum KindsIndex : uint32_t { kFlag, kPulse, kFire, kCaption, kImage, kSpectrum, kLevel, kKinds };

}  // namespace basetest
