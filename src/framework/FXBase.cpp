#include "framework/FXBase.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "EmbeddedGlsl.h"
#include "base/gl/ScopedBindings.h"
#include "debris/DebrisMaterials.h"
#include "pipeline/FullscreenPass.h"

namespace {

constexpr int kFieldWidth = 480;

// Parameter values reach the passes as floats; hostile ones (NaN, infinities) are
// replaced by the fallback so no pass or time step is poisoned by them.
float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

FXBase::FXBase() : ffglqs::Effect(false) {
  SetMinInputs(1);
  SetMaxInputs(1);
}

float FXBase::ParamOr(const char* name, float fallback) const {
  for (const auto& param : Params())
    if (param->GetName() == name) return Finite(param->EffectiveValue(), fallback);
  return fallback;
}

FFResult FXBase::SetFloatParameter(uint32_t index, float value) {
  return ffglqs::Effect::SetFloatParameter(index, value);
}

FFResult FXBase::SetTextParameter(uint32_t index, const char* value) {
  return ffglqs::Effect::SetTextParameter(index, value);
}

FFResult FXBase::Init() {
  const char* vertex = glsl::pipeline_passthrough_vert;
  if (!maskField.CompileMask(vertex)) return FF_FAIL;
  if (!maskField.CompileBlur(vertex)) return FF_FAIL;
  if (motionEnabled && !motionField.Compile(vertex)) return FF_FAIL;
  if (!physics.CompilePhysics(vertex)) return FF_FAIL;
  if (!stabiliser.CompileStabiliser(vertex)) return FF_FAIL;
  if (!maskField.CompileSmooth(vertex)) return FF_FAIL;
  if (genericInertia && !physics.CompileInertia(vertex)) return FF_FAIL;
  return FF_SUCCESS;
}

void FXBase::Clean() {
  maskField.Release();
  motionField.Release();
  physics.Release();
  stabiliser.Release();
  output.Release();
  debris.Release();
  fieldSize[0] = fieldSize[1] = 0;
  PerfRelease(perf);
}

bool FXBase::EnsureFieldTargets(int width, int height) {
  if (fieldSize[0] == width && fieldSize[1] == height && maskField.TargetsExist() &&
      (!motionEnabled || motionField.TargetsExist()) && physics.TargetsExist(genericInertia))
    return true;
  // A half-made set is never used: the size is only recorded once the mask targets exist,
  // and the check above re-runs the whole set while any target is missing.
  fieldSize[0] = fieldSize[1] = 0;
  if (!maskField.CreateTargets(width, height)) return false;
  fieldSize[0] = width;
  fieldSize[1] = height;
  ffglex::ScopedViewport keepViewport;
  if (motionEnabled && !motionField.CreateTargets(width, height, maskField.maskWork[0].TextureId()))
    return false;
  if (!physics.CreateTargets(width, height, genericInertia)) return false;
  lastFrameTime = -1.0;
  return true;
}

bool FXBase::EnsureDebris(int width, int height) { return debris.EnsureDebris(width, height); }

FFResult FXBase::Render(const ffgl::ProcessOpenGLData* data) {
  if (!data || data->inputTextureCount < 1 || !data->inputTextures || !data->inputTextures[0])
    return FF_FAIL;
  const ffgl::TextureDesc input = *data->inputTextures[0];
  // A texture with no allocated size has no picture to read (and would divide by zero).
  if (input.hardwareWidth == 0 || input.hardwareHeight == 0) return FF_FAIL;
  // A name that is no texture would leave GL_INVALID_OPERATION from the first bind for
  // the host to find; such a frame is refused before anything is drawn.
  if (input.handle == 0 || glIsTexture(input.handle) != GL_TRUE) return FF_FAIL;

  // The host's viewport, read once when the frame began (or now, for a direct call).
  GLint viewport[4] = {0, 0, 0, 0};
  if (const ffglex::FrameGLState* frame = ffglex::FrameGLState::Open()) {
    for (int i = 0; i < 4; ++i) viewport[i] = frame->HostViewport()[i];
  } else {
    glGetIntegerv(GL_VIEWPORT, viewport);
  }
  // The fields keep the aspect the host reported: a frame drawn at another size only
  // changes the sizes derived from its viewport, not the field set.
  const int fieldH = FieldHeight(CurrentViewport().width, CurrentViewport().height);
  if (!EnsureFieldTargets(kFieldWidth, fieldH)) return FF_FAIL;

  const FrameParameters p = parameterSlots.Read(Params());
  const float maskMode = p.hasScope && !p.scopePerson ? 2.0f : static_cast<float>(p.maskSource);

  const int vpW = viewport[2];
  const int vpH = viewport[3];
  PerfFrameBegin(perf);
  const float scale = RenderScale(p.renderScale, vpW, vpH);
  const WorkingSize work = WorkingSizeFor(vpW, vpH, scale);
  const bool inertiaPre = InertiaPrecompute(genericInertia, work);
  const float maxUV[2] = {
      static_cast<float>(input.width) / static_cast<float>(input.hardwareWidth),
      static_cast<float>(input.height) / static_cast<float>(input.hardwareHeight)};
  const char* vertex = glsl::pipeline_passthrough_vert;

  PassTimingPoint(kPassStab);
  InputStabiliser::Inputs stab{};
  stab.hostTexture = input.handle;
  stab.pictureWidth = input.width;
  stab.pictureHeight = input.height;
  stab.hardwareWidth = input.hardwareWidth;
  stab.hardwareHeight = input.hardwareHeight;
  stab.workWidth = work.width;
  stab.workHeight = work.height;
  stab.scale = scale;
  stab.dt = frameDt;
  stab.scopePerson = p.scopePerson;
  stab.edgeSmooth = p.edgeSmooth;
  stab.revealRequested = motionReveal && p.motionMode == 1 && (!p.hasMotion || p.motion > 0.001f);
  stab.motionSens = p.hasMotionParameters ? p.motionSens : 0.6f;
  stab.motionDecay = p.hasMotionParameters ? p.motionDecay : 0.92f;
  const GLuint frameInput = stabiliser.Run(quad_, vertex, stab);

  PassTimingPoint(kPassFields);
  const MaskField::Inputs mask{frameInput,
                               {maxUV[0], maxUV[1]},
                               kFieldWidth,
                               fieldH,
                               maskMode,
                               p.lumaKey,
                               FieldSmoothingRate(p.edgeSmooth, frameDt)};
  if (motionEnabled) {
    // The motion pass makes the raw mask from the same input reads as its own field.
    MotionField::Inputs motion{frameInput,
                               {maxUV[0], maxUV[1]},
                               kFieldWidth,
                               fieldH,
                               p.hasMotionParameters ? p.motionSens : 0.5f,
                               p.hasMotionParameters ? p.motionDecay : 0.9f,
                               frameDt};
    motion.maskMode = maskMode;
    motion.lumaKey = p.lumaKey;
    motionField.Run(quad_, motion);
    maskField.RunBlurs(quad_, mask);
  } else {
    maskField.Run(quad_, mask);
  }

  const double now = HostTime();
  frameDt = FrameTimeStep(now, lastFrameTime);
  lastFrameTime = now;

  physics.Run(quad_, {maskField.Current().TextureId(), kFieldWidth, fieldH, frameDt, p.inertia});
  const bool inertiaRan = inertiaPre && p.inertia > 0.0f && physics.inertiaTex.Created();
  if (inertiaRan)
    physics.RunInertia(quad_, static_cast<float>(vpH) / static_cast<float>(std::max(1, vpW)));
  ffglex::SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  OnFieldsReady();

  PassTimingPoint(kPassHist);
  PassTimingPoint(kPassPre);
  PassTimingPoint(kPassState);
  PassTimingPoint(kPassMain);
  const int materialRow = DebrisMaterialRow(static_cast<float>(p.material), autoMaterial);

  enum class Route { kDirect, kScaled, kDebris } route = Route::kDirect;
  std::optional<ffglex::ScopedFramebufferBinding> routeTarget;
  const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (p.material != 0 && materialRow >= 0 && p.debris > 0.001f &&
      EnsureDebris(work.width, work.height) && debris.SourceTarget()) {
    route = Route::kDebris;
    const RenderTarget& target = *debris.SourceTarget();
    routeTarget.emplace(target.FramebufferId());
    ffglex::SetViewport(0, 0, static_cast<GLsizei>(target.Width()),
                        static_cast<GLsizei>(target.Height()));
    glClearBufferfv(GL_COLOR, 0, clear);
  } else if (scale < 0.999f && output.Begin(vertex, work.width, work.height)) {
    route = Route::kScaled;
    routeTarget.emplace(output.scaledTarget->resource.FramebufferId());
    ffglex::SetViewport(0, 0, work.width, work.height);
    glClearBufferfv(GL_COLOR, 0, clear);
  }
  // A reduced target kept after the route is left would hold pool memory for nothing.
  if (route != Route::kScaled) output.Leave();

  DrawMainPass(frameInput, maxUV, route != Route::kDirect, work.width, work.height, inertiaPre);
  routeTarget.reset();
  ffglex::SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

  PassTimingPoint(kPassBlit);
  if (route == Route::kScaled) output.Blit(quad_);

  PassTimingPoint(kPassDebris);
  if (route == Route::kDebris) {
    DebrisSystem::Inputs in{};
    in.dt = frameDt;
    in.amount = p.debris;
    in.inertia = p.inertia;
    in.collide = p.collide;
    in.ground = p.ground;
    in.materialRow = materialRow;
    in.physTex = physics.Current().TextureId();
    in.fieldTex = maskField.Current().TextureId();
    in.motionTex = motionEnabled ? motionField.Current().TextureId() : 0;
    in.useMotion = motionEnabled;
    debris.RenderDebris(quad_, in);
  }

  PassTimesReport();
  PerfFrameEnd(perf, vpW, vpH, scale);
  return FF_SUCCESS;
}

void FXBase::DrawMainPass(GLuint frameInput, const float maxUV[2], bool offscreen, int targetWidth,
                          int targetHeight, bool inertiaPre) {
  FullscreenPass pass(nullptr, shader_);
  pass.BindTexture(0, "inputTexture", frameInput);
  pass.BindTexture(1, "maskField", maskField.Current().TextureId());
  if (motionEnabled) pass.BindTexture(3, "motionField", motionField.Current().TextureId());
  pass.BindTexture(5, "physField", physics.Current().TextureId());
  const GLuint reveal = stabiliser.CurrentReveal();
  if (motionReveal && reveal) pass.BindTexture(6, "revealField", reveal);
  const bool boundInertia = genericInertia && inertiaPre && physics.inertiaTex.Created();
  if (boundInertia) pass.BindTexture(15, "inertiaField", physics.inertiaTex.TextureId());

  shader_.Set("maxUV", maxUV[0], maxUV[1]);
  shader_.Set("fieldTexel", 1.0f / static_cast<float>(kFieldWidth),
              1.0f / static_cast<float>(fieldSize[1]));
  // The size of what is drawn into: the route's target, or the frame's own viewport
  // (already sent by the base).
  if (offscreen)
    shader_.Set("resolution", static_cast<float>(targetWidth), static_cast<float>(targetHeight));
  shader_.Set("beatClock", barClock.Advance(BarPhase()));
  if (genericInertia) shader_.Set("fxInertiaPre", boundInertia ? 1.0f : 0.0f);

  OnBeforeMainDraw();
  pass.Draw(quad_);
  OnAfterMainDraw();
}
