// The field passes as they ran before they were rewritten for fewer texture reads, run
// from the program texts kept in this folder: the yardstick of the reference tests and
// the "before" of the field benchmark. Each owns its targets and mirrors the frame
// order of the pass it stands for.
#pragma once

#include <GL/glew.h>

#include <fstream>
#include <sstream>
#include <string>

#include "EmbeddedGlsl.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"
#include "pipeline/MaskField.h"
#include "pipeline/MotionField.h"
#include "pipeline/TemporalRates.h"

namespace fieldref {

inline std::string ReferenceSource(const std::string& file) {
  std::ifstream in(std::string(NOX_SOURCE_DIR) + "/tests/pipeline/reference/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The two-stage physics: both stages read the full window.
struct ReferencePhysics {
  ShaderProgram program;
  RenderTarget physTex[2];
  RenderTarget physVTex[2];
  int index = 0;
  int warmup = 2;

  bool Create(int w, int h) {
    const std::string source = ReferenceSource("physics_reference.frag.glsl");
    if (!program.Compile(glsl::pipeline_passthrough_vert, source.c_str())) return false;
    for (int k = 0; k < 2; ++k) {
      if (!RecreateFieldTarget(physTex[k], w, h) || !RecreateFieldTarget(physVTex[k], w, h))
        return false;
      ClearTarget(physTex[k]);
      ClearTarget(physVTex[k]);
    }
    return true;
  }
  void Run(const ScreenQuad& quad, GLuint field, int w, int h, float dt, float inertia) {
    const RenderTarget* targets[2] = {&physVTex[1 - index], &physTex[1 - index]};
    for (int stage = 0; stage < 2; ++stage) {
      FullscreenPass pass(targets[stage], program);
      pass.BindTexture(0, "fieldTex", field);
      pass.BindTexture(1, "physTex", physTex[index].TextureId());
      pass.BindTexture(2, "physVTex", physVTex[index].TextureId());
      program.Set("fieldTexel", 1.0f / float(w), 1.0f / float(h));
      program.Set("dt", dt);
      program.Set("warm", warmup < 1 ? 1.0f : 0.0f);
      program.Set("inertia", inertia);
      program.Set("stage", float(stage));
      pass.Draw(quad);
    }
    index = 1 - index;
    if (warmup > 0) --warmup;
  }
  void Release() {
    program.FreeGLResources();
    for (RenderTarget& t : physTex) t.Release();
    for (RenderTarget& t : physVTex) t.Release();
  }
};

// The mask chain as four passes, the blur and the smoothing reading every tap through
// the filter, each tap of both kernels read on its own.
struct ReferenceMaskField {
  MaskField field;  // programs and targets; its own Run is not used

  bool Create(int w, int h) {
    const char* vertex = glsl::pipeline_passthrough_vert;
    return field.maskProgram.Compile(vertex, ReferenceSource("mask_reference.frag.glsl").c_str()) &&
           field.blurProgram.Compile(vertex, ReferenceSource("blur_reference.frag.glsl").c_str()) &&
           field.smoothProgram.Compile(vertex,
                                       ReferenceSource("smooth_reference.frag.glsl").c_str()) &&
           field.CreateTargets(w, h) && LinearWorkTargets(w, h);
  }
  // These programs read their work targets through the linear filter, as they always
  // did; today's make theirs nearest.
  bool LinearWorkTargets(int w, int h) {
    for (RenderTarget& t : field.maskWork)
      if (!RecreateFieldTarget(t, w, h)) return false;
    return true;
  }
  void Run(const ScreenQuad& quad, const MaskField::Inputs& in) {
    MaskField& f = field;
    const float texelX = 1.0f / float(in.fieldWidth);
    const float texelY = 1.0f / float(in.fieldHeight);
    {
      FullscreenPass pass(&f.maskWork[0], f.maskProgram);
      pass.BindTexture(0, "inputTexture", in.inputTexture);
      f.maskProgram.Set("maxUV", in.maxUV[0], in.maxUV[1]);
      f.maskProgram.Set("fieldTexel", texelX, texelY);
      f.maskProgram.Set("maskMode", static_cast<float>(in.key.mode));
      f.maskProgram.Set("lumaKey", in.key.level);
      pass.Draw(quad);
    }
    for (int axis = 0; axis < 2; ++axis) {
      FullscreenPass pass(&f.maskWork[1 - axis], f.blurProgram);
      pass.BindTexture(0, "src", f.maskWork[axis].TextureId());
      f.blurProgram.Set("dir", axis == 0 ? texelX : 0.0f, axis == 0 ? 0.0f : texelY);
      f.blurProgram.Set("passIndex", float(axis));
      pass.Draw(quad);
    }
    {
      FullscreenPass pass(&f.maskFieldTex[1 - f.maskFieldIndex], f.smoothProgram);
      pass.BindTexture(0, "curTex", f.maskWork[0].TextureId());
      pass.BindTexture(1, "prevTex", f.maskFieldTex[f.maskFieldIndex].TextureId());
      f.smoothProgram.Set("amin", in.amin);
      f.smoothProgram.Set("warm", f.fieldWarmup < 1 ? 1.0f : 0.0f);
      pass.Draw(quad);
    }
    f.maskFieldIndex = 1 - f.maskFieldIndex;
    if (f.fieldWarmup > 0) --f.fieldWarmup;
  }
  void Release() { field.Release(); }
};

// The motion field as a pass of its own, reading the input taps again and its trail
// through the filter.
struct ReferenceMotionField {
  ShaderProgram program;
  RenderTarget motionTex[2];
  int index = 0;
  int warmup = 2;

  bool Create(int w, int h) {
    if (!program.Compile(glsl::pipeline_passthrough_vert,
                         ReferenceSource("motion_reference.frag.glsl").c_str()))
      return false;
    for (RenderTarget& t : motionTex) {
      if (!RecreateFieldTarget(t, w, h, kSettledFieldFormat)) return false;
      ClearTarget(t);
    }
    return true;
  }
  void Run(const ScreenQuad& quad, const MotionField::Inputs& in) {
    {
      FullscreenPass pass(&motionTex[1 - index], program);
      pass.BindTexture(0, "inputTexture", in.inputTexture);
      pass.BindTexture(1, "prevTex", motionTex[index].TextureId());
      program.Set("maxUV", in.maxUV[0], in.maxUV[1]);
      program.Set("fieldTexel", 1.0f / float(in.fieldWidth), 1.0f / float(in.fieldHeight));
      program.Set("sens", in.sens);
      program.Set("decay", DecayPerFrame(in.decay, in.dt));
      program.Set("warm", warmup < 1 ? 1.0f : 0.0f);
      program.Set("maskMode", static_cast<float>(in.key.mode));
      program.Set("lumaKey", in.key.level);
      pass.Draw(quad);
    }
    index = 1 - index;
    if (warmup > 0) --warmup;
  }
  const RenderTarget& Current() const { return motionTex[index]; }
  void Release() {
    program.FreeGLResources();
    for (RenderTarget& t : motionTex) t.Release();
  }
};

}  // namespace fieldref
