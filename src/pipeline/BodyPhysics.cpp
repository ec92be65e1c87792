#include "pipeline/BodyPhysics.h"

#include "EmbeddedGlsl.h"
#include "base/gl/ScopedBindings.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"

bool BodyPhysics::CompilePhysics(const char* vertex) {
  return signalProgram.Compile(vertex, glsl::pipeline_physics_signal_frag) &&
         physicsProgram.Compile(vertex, glsl::pipeline_physics_frag);
}

bool BodyPhysics::CompileInertia(const char* vertex) {
  return inertiaProgram.Compile(vertex, glsl::pipeline_inertia_frag);
}

bool BodyPhysics::CreateTargets(int width, int height, bool withInertia) {
  if (!texelSampler.Create()) return false;
  for (int k = 0; k < 2; ++k) {
    stateFramebuffer[k].Release();
    if (!RecreateFieldTarget(physTex[k], width, height)) return false;
    if (!RecreateFieldTarget(physVTex[k], width, height)) return false;
    if (k == 0 && withInertia && !RecreateFieldTarget(inertiaTex, width, height)) return false;
    if (!stateFramebuffer[k].Create(physVTex[k].TextureId(), physTex[k].TextureId())) return false;
    ClearTarget(physTex[k]);
    ClearTarget(physVTex[k]);
  }
  // Differences of the signal need full floats: a half float keeps 11 bits, and the
  // solve squares them. The spread copies full and half floats, unchanged in full ones.
  // The window reads the signal texel by texel (nearest); the spread is filtered.
  signalFramebuffer.Release();
  const int apronW = width + 2 * kSignalApron;
  const int apronH = height + 2 * kSignalApron;
  if (!RecreateFieldTarget(signalTex, apronW, apronH, GL_RGBA32F, GL_NEAREST) ||
      !RecreateFieldTarget(spreadTex, apronW, apronH, GL_RGBA32F) ||
      !signalFramebuffer.Create(signalTex.TextureId(), spreadTex.TextureId()))
    return false;
  physWarmup = 2;
  return true;
}

bool BodyPhysics::TargetsExist(bool withInertia) const {
  return physTex[0].Created() && physTex[1].Created() && physVTex[0].Created() &&
         physVTex[1].Created() && signalTex.Created() && spreadTex.Created() &&
         signalFramebuffer.Created() && stateFramebuffer[0].Created() &&
         stateFramebuffer[1].Created() && (!withInertia || inertiaTex.Created());
}

void BodyPhysics::RunSignal(const ScreenQuad& quad, const Inputs& in) {
  // The pass sets signalTex's viewport (spreadTex has the same size) and puts the
  // host's frame buffers back on exit.
  FullscreenPass pass(&signalTex, signalProgram);
  ffglex::ScopedFramebufferBinding bothTargets(signalFramebuffer.FramebufferId());
  pass.BindTexture(0, "fieldTex", in.maskField, texelSampler.Id());
  pass.BindTexture(1, "physTex", physTex[physIndex].TextureId(), texelSampler.Id());
  pass.BindTexture(2, "physVTex", physVTex[physIndex].TextureId(), texelSampler.Id());
  pass.Draw(quad);
}

void BodyPhysics::RunState(const ScreenQuad& quad, const Inputs& in) {
  // The pass sets the viewport of the (equally sized) physVTex target and puts the
  // host's frame buffers back on exit; the draw goes through the frame buffer that has
  // both halves of the new state attached.
  FullscreenPass pass(&physVTex[1 - physIndex], physicsProgram);
  ffglex::ScopedFramebufferBinding bothTargets(stateFramebuffer[1 - physIndex].FramebufferId());
  pass.BindTexture(0, "fieldTex", in.maskField, texelSampler.Id());
  pass.BindTexture(1, "physTex", physTex[physIndex].TextureId(), texelSampler.Id());
  pass.BindTexture(2, "physVTex", physVTex[physIndex].TextureId(), texelSampler.Id());
  // Units the main pass binds anyway: a frame leaves the host's textures on the others
  // (4 and 7 upward) untouched.
  pass.BindTexture(3, "signalTex", signalTex.TextureId());
  pass.BindTexture(5, "spreadTex", spreadTex.TextureId());
  physicsProgram.Set("fieldTexel", 1.0f / static_cast<float>(in.fieldWidth),
                     1.0f / static_cast<float>(in.fieldHeight));
  physicsProgram.Set("dt", in.dt);
  physicsProgram.Set("warm", physWarmup < 1 ? 1.0f : 0.0f);
  physicsProgram.Set("inertia", in.inertia);
  pass.Draw(quad);
}

void BodyPhysics::Run(const ScreenQuad& quad, const Inputs& in) {
  RunSignal(quad, in);
  RunState(quad, in);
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
  signalProgram.FreeGLResources();
  physicsProgram.FreeGLResources();
  inertiaProgram.FreeGLResources();
  texelSampler.Release();
  for (TwoColourFramebuffer& f : stateFramebuffer) f.Release();
  signalFramebuffer.Release();
  spreadTex.Release();
  for (RenderTarget& t : physTex) t.Release();
  for (RenderTarget& t : physVTex) t.Release();
  signalTex.Release();
  inertiaTex.Release();
}
