/*
 * Lends the main pass a pooled target of the working size and copies it out afterwards. Begin
 * comes first, then Blit; Leave or Release gives the target back. scaledSize holds the working
 * size only after a successful Begin and is 0 by 0 otherwise.
 */
#include "pipeline/ScaledOutput.h"

#include "EmbeddedGlsl.h"
#include "pipeline/ComposedShader.h"
#include "pipeline/FullscreenPass.h"

bool ScaledOutput::Begin(const char* vertex, int workWidth, int workHeight) {
  // A failed compile is not tried again until Release clears the flag.
  if (!blitProgram.Ready() && !blitFailed) {
    if (!blitProgram.Compile(
            vertex, ComposedFragment(glsl::shaders_valid_colour, glsl::pipeline_blit_frag).c_str()))
      blitFailed = true;
  }
  if (!blitProgram.Ready() || !AcquirePooledTarget(scaledTarget, workWidth, workHeight)) {
    scaledSize[0] = scaledSize[1] = 0;
    return false;
  }
  scaledSize[0] = workWidth;
  scaledSize[1] = workHeight;
  return true;
}

void ScaledOutput::Blit(const ScreenQuad& quad) {
  if (!scaledTarget) return;
  FullscreenPass pass(nullptr, blitProgram);
  pass.BindTexture(0, "src", scaledTarget->resource.TextureId());
  pass.Draw(quad);
}

void ScaledOutput::Leave() {
  ReleasePooledTarget(scaledTarget);
  scaledSize[0] = scaledSize[1] = 0;
}

void ScaledOutput::Release() {
  blitProgram.FreeGLResources();
  ReleasePooledTarget(scaledTarget);
  scaledSize[0] = scaledSize[1] = 0;
  blitFailed = false;
}
