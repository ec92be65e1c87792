#include "pipeline/BodyPhysics.h"

#include "EmbeddedGlsl.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"

bool BodyPhysics::CompilePhysics(const char* vertex) {
  return physicsProgram.Compile(vertex, glsl::pipeline_physics_frag);
}

bool BodyPhysics::CompileInertia(const char* vertex) {
  return inertiaProgram.Compile(vertex, glsl::pipeline_inertia_frag);
}

bool BodyPhysics::CreateTargets(int width, int height, bool withInertia) {
  for (int k = 0; k < 2; ++k) {
    if (!RecreateFieldTarget(physTex[k], width, height)) return false;
    if (!RecreateFieldTarget(physVTex[k], width, height)) return false;
    if (k == 0 && withInertia && !RecreateFieldTarget(inertiaTex, width, height)) return false;
    ClearTarget(physTex[k]);
    ClearTarget(physVTex[k]);
  }
  physWarmup = 2;
  return true;
}

bool BodyPhysics::TargetsExist(bool withInertia) const {
  return physTex[0].Created() && physTex[1].Created() && physVTex[0].Created() &&
         physVTex[1].Created() && (!withInertia || inertiaTex.Created());
}

void BodyPhysics::Run(const ScreenQuad& quad, const Inputs& in) {
  const RenderTarget* targets[2] = {&physVTex[1 - physIndex], &physTex[1 - physIndex]};
  for (int stage = 0; stage < 2; ++stage) {
    FullscreenPass pass(targets[stage], physicsProgram);
    pass.BindTexture(0, "fieldTex", in.maskField);
    pass.BindTexture(1, "physTex", physTex[physIndex].TextureId());
    pass.BindTexture(2, "physVTex", physVTex[physIndex].TextureId());
    physicsProgram.Set("fieldTexel", 1.0f / static_cast<float>(in.fieldWidth),
                       1.0f / static_cast<float>(in.fieldHeight));
    physicsProgram.Set("dt", in.dt);
    physicsProgram.Set("warm", physWarmup < 1 ? 1.0f : 0.0f);
    physicsProgram.Set("inertia", in.inertia);
    physicsProgram.Set("stage", static_cast<float>(stage));
    pass.Draw(quad);
  }
  physIndex = 1 - physIndex;
  if (physWarmup > 0) --physWarmup;
}

void BodyPhysics::RunInertia(const ScreenQuad& quad, float aspectYX) {
  FullscreenPass pass(&inertiaTex, inertiaProgram);
  pass.BindTexture(0, "physTex", physTex[physIndex].TextureId());
  inertiaProgram.Set("aspYX", aspectYX);
  pass.Draw(quad);
}

void BodyPhysics::Release() {
  physicsProgram.FreeGLResources();
  inertiaProgram.FreeGLResources();
  for (RenderTarget& t : physTex) t.Release();
  for (RenderTarget& t : physVTex) t.Release();
  inertiaTex.Release();
}
