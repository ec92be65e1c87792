/*
 * Keeps a two-texture history of motion. Each Run reads the trail at motionIndex, draws the other
 * one together with the raw mask, then flips the index, so Current() is the trail just drawn and
 * the next Run's history. Compile and CreateTargets must both have succeeded before the first Run.
 */
#include "pipeline/MotionField.h"

#include "EmbeddedGlsl.h"
#include "base/gl/ScopedBindings.h"
#include "pipeline/ComposedShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"
#include "pipeline/TemporalRates.h"

bool MotionField::Compile(const char* vertex) {
  return motionProgram.Compile(
      vertex, ComposedFragment(glsl::shaders_valid_colour, glsl::pipeline_subject_key,
                               glsl::pipeline_field_input, glsl::pipeline_motion_frag)
                  .c_str());
}

bool MotionField::CreateTargets(int width, int height, GLuint rawMask) {
  if (!texelSampler.Create()) return false;
  for (int k = 0; k < 2; ++k) {
    // This frame buffer refers to the texture about to be recreated, so it is released first.
    withMask[k].Release();
    if (!RecreateFieldTarget(motionTex[k], width, height, kSettledFieldFormat)) return false;
    ClearTarget(motionTex[k]);
    if (!withMask[k].Create(rawMask, motionTex[k].TextureId())) return false;
  }
  // Counts down once per Run: the first two send warm as 0, the third sends 1, when both textures
  // have been drawn since the clear.
  motionWarmup = 2;
  return true;
}

void MotionField::Run(const ScreenQuad& quad, const Inputs& in) {
  {
    // The pass sets the viewport of the (equally sized) trail target and puts the
    // host's frame buffers back on exit; the draw goes through the frame buffer that
    // holds the raw mask and the new trail.
    FullscreenPass pass(&motionTex[1 - motionIndex], motionProgram);
    ffglex::ScopedFramebufferBinding bothTargets(withMask[1 - motionIndex].FramebufferId());
    pass.BindTexture(0, "inputTexture", in.inputTexture);
    pass.BindTexture(1, "prevTex", motionTex[motionIndex].TextureId(), texelSampler.Id());
    motionProgram.Set("maxUV", in.maxUV[0], in.maxUV[1]);
    motionProgram.Set("fieldTexel", 1.0f / static_cast<float>(in.fieldWidth),
                      1.0f / static_cast<float>(in.fieldHeight));
    // Units 0 and 1 are taken above, so a field-size key goes on 2.
    SendSubjectKey(pass, in.key, 2);
    motionProgram.Set("sens", in.sens);
    // A decay of 0.9 stays 0.9 at 60 frames per second and becomes 0.81 at 30.
    motionProgram.Set("decay", DecayPerFrame(in.decay, in.dt));
    motionProgram.Set("warm", motionWarmup < 1 ? 1.0f : 0.0f);
    pass.Draw(quad);
  }
  motionIndex = 1 - motionIndex;
  if (motionWarmup > 0) --motionWarmup;
}

void MotionField::Release() {
  motionProgram.FreeGLResources();
  texelSampler.Release();
  for (TwoColourFramebuffer& f : withMask) f.Release();
  for (RenderTarget& t : motionTex) t.Release();
}
