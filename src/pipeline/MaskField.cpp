/*
 * Turns the input picture into the smoothed subject field in three draws: the raw mask into
 * maskWork[0], its first blur into maskWork[1], then the second blur and the temporal smoothing
 * together into the spare half of maskFieldTex. The index then flips, so the new field becomes the
 * current one and the history for the next frame. RunBlurs can also start from a raw mask that
 * another pass has drawn.
 */
#include "pipeline/MaskField.h"

#include "EmbeddedGlsl.h"
#include "pipeline/ComposedShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"
#include "pipeline/TemporalRates.h"

float FieldSmoothingRate(float edgeSmooth, float dt) {
  return edgeSmooth > 0.001f ? SmoothingRate(edgeSmooth, dt) : 1.0f;
}

bool MaskField::CompileMask(const char* vertex) {
  return maskProgram.Compile(
      vertex, ComposedFragment(glsl::shaders_valid_colour, glsl::pipeline_subject_key,
                               glsl::pipeline_field_input, glsl::pipeline_mask_frag)
                  .c_str());
}
bool MaskField::CompileBlur(const char* vertex) {
  return blurProgram.Compile(
      vertex, ComposedFragment(glsl::pipeline_mask_blur, glsl::pipeline_blur_frag).c_str());
}
bool MaskField::CompileSmooth(const char* vertex) {
  return smoothProgram.Compile(
      vertex, ComposedFragment(glsl::pipeline_mask_blur, glsl::pipeline_smooth_frag).c_str());
}

// Recreating the targets discards the history, hence the restarted warm-up. A failure midway can
// leave some targets missing, which TargetsExist then reports.
bool MaskField::CreateTargets(int width, int height) {
  if (!texelSampler.Create()) return false;
  // The work targets are only read texel by texel, at the size they were made: nearest
  // filtering makes such reads exact and cheap (see mask_blur.glsl).
  for (RenderTarget& t : maskWork)
    if (!RecreateFieldTarget(t, width, height, GL_RGBA16F, GL_NEAREST)) return false;
  for (RenderTarget& t : maskFieldTex)
    if (!RecreateFieldTarget(t, width, height, kSettledFieldFormat)) return false;
  fieldWarmup = 2;
  return true;
}

bool MaskField::TargetsExist() const {
  return maskWork[0].Created() && maskWork[1].Created() && maskFieldTex[0].Created() &&
         maskFieldTex[1].Created();
}

void MaskField::Run(const ScreenQuad& quad, const Inputs& in) {
  {
    FullscreenPass pass(&maskWork[0], maskProgram);
    pass.BindTexture(0, "inputTexture", in.inputTexture);
    maskProgram.Set("maxUV", in.maxUV[0], in.maxUV[1]);
    maskProgram.Set("fieldTexel", 1.0f / static_cast<float>(in.fieldWidth),
                    1.0f / static_cast<float>(in.fieldHeight));
    SendSubjectKey(pass, in.key, 2);
    pass.Draw(quad);
  }
  RunBlurs(quad, in);
}

// Needs this frame's raw mask in maskWork[0]. Each pass sits in its own block so that its bindings
// are undone before the next pass makes its own.
void MaskField::RunBlurs(const ScreenQuad& quad, const Inputs& in) {
  {
    FullscreenPass pass(&maskWork[1], blurProgram);
    pass.BindTexture(0, "src", maskWork[0].TextureId());
    pass.Draw(quad);
  }
  {
    // The vertical blur and the smoothing in one pass: the finished field is smoothed
    // as it is made, without a round trip through a target.
    FullscreenPass pass(&maskFieldTex[1 - maskFieldIndex], smoothProgram);
    pass.BindTexture(0, "curTex", maskWork[1].TextureId());
    // The last field is read from one half while the other is drawn, because a texture must not be
    // sampled while it is the draw target.
    pass.BindTexture(1, "prevTex", maskFieldTex[maskFieldIndex].TextureId(), texelSampler.Id());
    smoothProgram.Set("amin", in.amin);
    // After CreateTargets the counter reads 2, 1, 0 on successive frames, so the third frame is
    // the first to use the history.
    smoothProgram.Set("warm", fieldWarmup < 1 ? 1.0f : 0.0f);
    pass.Draw(quad);
  }
  maskFieldIndex = 1 - maskFieldIndex;
  if (fieldWarmup > 0) --fieldWarmup;
}

// The index and warm-up stay as they are: either half can come first, and CreateTargets sets the
// warm-up again.
void MaskField::Release() {
  maskProgram.FreeGLResources();
  blurProgram.FreeGLResources();
  smoothProgram.FreeGLResources();
  texelSampler.Release();
  for (RenderTarget& t : maskWork) t.Release();
  for (RenderTarget& t : maskFieldTex) t.Release();
}
