#include "pipeline/MaskField.h"

#include "EmbeddedGlsl.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"
#include "pipeline/TemporalRates.h"

float FieldSmoothingRate(float edgeSmooth, float dt) {
  return edgeSmooth > 0.001f ? SmoothingRate(edgeSmooth, dt) : 1.0f;
}

bool MaskField::CompileMask(const char* vertex) {
  return maskProgram.Compile(vertex, glsl::pipeline_mask_frag);
}
bool MaskField::CompileBlur(const char* vertex) {
  return blurProgram.Compile(vertex, glsl::pipeline_blur_frag);
}
bool MaskField::CompileSmooth(const char* vertex) {
  return smoothProgram.Compile(vertex, glsl::pipeline_smooth_frag);
}

bool MaskField::CreateTargets(int width, int height) {
  for (RenderTarget& t : maskWork)
    if (!RecreateFieldTarget(t, width, height)) return false;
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
  const float texelX = 1.0f / static_cast<float>(in.fieldWidth);
  const float texelY = 1.0f / static_cast<float>(in.fieldHeight);
  {
    FullscreenPass pass(&maskWork[0], maskProgram);
    pass.BindTexture(0, "inputTexture", in.inputTexture);
    maskProgram.Set("maxUV", in.maxUV[0], in.maxUV[1]);
    maskProgram.Set("fieldTexel", texelX, texelY);
    maskProgram.Set("maskMode", in.maskMode);
    maskProgram.Set("lumaKey", in.lumaKey);
    pass.Draw(quad);
  }
  {
    FullscreenPass pass(&maskWork[1], blurProgram);
    pass.BindTexture(0, "src", maskWork[0].TextureId());
    blurProgram.Set("dir", texelX, 0.0f);
    blurProgram.Set("passIndex", 0.0f);
    pass.Draw(quad);
  }
  {
    FullscreenPass pass(&maskWork[0], blurProgram);
    pass.BindTexture(0, "src", maskWork[1].TextureId());
    blurProgram.Set("dir", 0.0f, texelY);
    blurProgram.Set("passIndex", 1.0f);
    pass.Draw(quad);
  }
  {
    FullscreenPass pass(&maskFieldTex[1 - maskFieldIndex], smoothProgram);
    pass.BindTexture(0, "curTex", maskWork[0].TextureId());
    pass.BindTexture(1, "prevTex", maskFieldTex[maskFieldIndex].TextureId());
    smoothProgram.Set("amin", in.amin);
    smoothProgram.Set("warm", fieldWarmup < 1 ? 1.0f : 0.0f);
    pass.Draw(quad);
  }
  maskFieldIndex = 1 - maskFieldIndex;
  if (fieldWarmup > 0) --fieldWarmup;
}

void MaskField::Release() {
  maskProgram.FreeGLResources();
  blurProgram.FreeGLResources();
  smoothProgram.FreeGLResources();
  for (RenderTarget& t : maskWork) t.Release();
  for (RenderTarget& t : maskFieldTex) t.Release();
}
