#include "framework/FXBase.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "EmbeddedGlsl.h"
#include "base/gl/LogDiagnostic.h"
#include "base/gl/ScopedBindings.h"
#include "debris/DebrisMaterials.h"
#include "pipeline/FullscreenPass.h"

namespace {

constexpr int kFieldWidth = 480;

SubjectKey SubjectKeyOf(const FrameParameters& p) {
  SubjectKey key;
  key.mode = MaskModeFor(p.hasScope && !p.scopePerson, p.maskSource);
  key.level = p.lumaKey;
  key.softness = p.keySoftness;
  return key;
}

}  // namespace

FXBase::FXBase() : ffglqs::Effect(false) {
  SetMinInputs(1);
  SetMaxInputs(1);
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
  backgroundKey.Release();
  debrisRetry.Reset();
  scaledRetry.Reset();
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

bool FXBase::DebrisRouteReady(int width, int height, double now) {
  if (!debrisRetry.MayTry(width, height, now)) return false;
  const bool made = EnsureDebris(width, height) && debris.SourceTarget();
  // Programs that do not build are said by the compiler's own line, once.
  if (!debris.programsFailed) debrisRetry.Record(made, width, height, now);
  return made;
}

bool FXBase::ScaledRouteReady(const char* vertex, int width, int height, double now) {
  if (!scaledRetry.MayTry(width, height, now)) return false;
  const bool made = output.Begin(vertex, width, height);
  if (!output.blitFailed) scaledRetry.Record(made, width, height, now);
  return made;
}

FFResult FXBase::Render(const ffgl::ProcessOpenGLData* data) {
  if (!data || data->inputTextureCount < 1 || !data->inputTextures || !data->inputTextures[0])
    return FF_FAIL;
  const ffgl::TextureDesc input = *data->inputTextures[0];
  // A texture with no allocated size has no picture to read (and would divide by zero).
  if (input.hardwareWidth == 0 || input.hardwareHeight == 0) return FF_FAIL;
  // A name that is no texture would leave GL_INVALID_OPERATION from the first bind for
  // the host to find; such a frame is refused before anything is drawn.
  if (input.handle == 0 || glIsTexture(input.handle) != GL_TRUE) return FF_FAIL;

  // The host's viewport, read once when the call began.
  GLint viewport[4] = {0, 0, 0, 0};
  if (const ffglex::HostStateKeeper* keeper = ffglex::HostStateKeeper::Open())
    for (int i = 0; i < 4; ++i) viewport[i] = keeper->HostViewport()[i];
  // The fields keep the aspect the host reported: a frame drawn at another size only
  // changes the sizes derived from its viewport, not the field set.
  const int fieldH = FieldHeight(CurrentViewport().width, CurrentViewport().height);
  if (!EnsureFieldTargets(kFieldWidth, fieldH)) return FF_FAIL;

  const FrameParameters p = parameterSlots.Read(Params());
  SubjectKey key = SubjectKeyOf(p);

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
  stab.key = key;
  stab.revealRequested = motionReveal && p.motionMode == 1 && (!p.hasMotion || p.motion > 0.001f);
  stab.motionSens = p.motionSens;
  stab.motionDecay = p.motionDecay;
  const GLuint frameInput = stabiliser.Run(quad_, vertex, stab);

  PassTimingPoint(kPassFields);
  // A screen is keyed on the colours it was shot with: the stabilised picture has its
  // spill taken out already, which would pull the soft edge towards the subject. Both
  // pictures share the texture layout, so maxUV holds for either.
  const GLuint keyedInput = KeysOnScreen(key.mode) ? input.handle : frameInput;
  key = PrepareSubjectKey(key, p.learnBackground, keyedInput, maxUV, fieldH);
  const MaskField::Inputs mask{keyedInput,  {maxUV[0], maxUV[1]},
                               kFieldWidth, fieldH,
                               key,         FieldSmoothingRate(p.edgeSmooth, frameDt)};
  if (motionEnabled) {
    // The motion pass makes the raw mask from the same input reads as its own field.
    const MotionField::Inputs motion{keyedInput,   {maxUV[0], maxUV[1]}, kFieldWidth, fieldH,
                                     p.motionSens, p.motionDecay,        frameDt,     key};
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
      DebrisRouteReady(work.width, work.height, now)) {
    route = Route::kDebris;
    const RenderTarget& target = *debris.SourceTarget();
    routeTarget.emplace(target.FramebufferId());
    ffglex::SetViewport(0, 0, static_cast<GLsizei>(target.Width()),
                        static_cast<GLsizei>(target.Height()));
    glClearBufferfv(GL_COLOR, 0, clear);
  } else if (scale < 0.999f && ScaledRouteReady(vertex, work.width, work.height, now)) {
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

SubjectKey FXBase::PrepareSubjectKey(SubjectKey key, bool learn, GLuint frameInput,
                                     const float maxUV[2], int fieldH) {
  if (key.mode != MaskMode::kBackground) {
    if (learn && !saidLearnUnused) {
      LogDiagnostic("Nox Tessel: Learn Background does nothing unless Mask Source is Background");
      saidLearnUnused = true;
    }
    return key;
  }
  // A new output size is a new picture of the stage: the plate is learned again.
  const uint32_t viewport[2] = {CurrentViewport().width, CurrentViewport().height};
  const bool resized = viewport[0] != keyedViewport[0] || viewport[1] != keyedViewport[1];
  keyedViewport[0] = viewport[0];
  keyedViewport[1] = viewport[1];
  BackgroundKey::Inputs in{};
  in.inputTexture = frameInput;
  in.maxUV[0] = maxUV[0];
  in.maxUV[1] = maxUV[1];
  in.fieldWidth = kFieldWidth;
  in.fieldHeight = fieldH;
  in.key = key;
  in.dt = frameDt;
  in.learn = learn || resized;
  in.scratch[0] = &maskField.maskWork[0];
  in.scratch[1] = &maskField.maskWork[1];
  if (backgroundKey.Run(quad_, glsl::pipeline_passthrough_vert, in)) {
    key.background = backgroundKey.Key();
    return key;
  }
  if (!saidBackgroundFailed) {
    LogDiagnostic(
        "Nox Tessel: the Background mask source could not be set up on this GPU; the "
        "subject comes from the input's alpha instead");
    saidBackgroundFailed = true;
  }
  key.mode = MaskMode::kAlpha;
  return key;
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
