#include "pipeline/MotionField.h"

#include "EmbeddedGlsl.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"
#include "pipeline/TemporalRates.h"

bool MotionField::Compile(const char* vertex) {
  return motionProgram.Compile(vertex, glsl::pipeline_motion_frag);
}

bool MotionField::CreateTargets(int width, int height) {
  for (RenderTarget& t : motionTex)
    if (!RecreateFieldTarget(t, width, height, kSettledFieldFormat)) return false;
  for (RenderTarget& t : motionTex) ClearTarget(t);
  motionWarmup = 2;
  return true;
}

void MotionField::Run(const ScreenQuad& quad, const Inputs& in) {
  {
    FullscreenPass pass(&motionTex[1 - motionIndex], motionProgram);
    pass.BindTexture(0, "inputTexture", in.inputTexture);
    pass.BindTexture(1, "prevTex", motionTex[motionIndex].TextureId());
    motionProgram.Set("maxUV", in.maxUV[0], in.maxUV[1]);
    motionProgram.Set("fieldTexel", 1.0f / static_cast<float>(in.fieldWidth),
                      1.0f / static_cast<float>(in.fieldHeight));
    motionProgram.Set("sens", in.sens);
    motionProgram.Set("decay", DecayPerFrame(in.decay, in.dt));
    motionProgram.Set("warm", motionWarmup < 1 ? 1.0f : 0.0f);
    pass.Draw(quad);
  }
  motionIndex = 1 - motionIndex;
  if (motionWarmup > 0) --motionWarmup;
}

void MotionField::Release() {
  motionProgram.FreeGLResources();
  for (RenderTarget& t : motionTex) t.Release();
}
