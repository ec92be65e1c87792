// The frame: decide, fields, main, route.
#include <algorithm>

#include "EmbeddedGlsl.h"
#include "debris/DebrisMaterials.h"
#include "framework/FXBase.h"
#include "pipeline/FullscreenPass.h"

namespace {

SubjectKey SubjectKeyOf(const FrameParameters& p) {
  SubjectKey key;
  key.mode = MaskModeFor(p.hasScope && !p.scopePerson, p.maskSource);
  key.level = p.lumaKey;
  key.softness = p.keySoftness;
  return key;
}

}  // namespace

FFResult FXBase::Render(const ffgl::ProcessOpenGLData* data) {
  Frame frame;
  if (!DecideFrame(data, frame)) return FF_FAIL;
  RunFieldPasses(frame);
  DrawMain(frame);
  FinishRoute(frame);
  EndFrame(frame);
  return FF_SUCCESS;
}

bool FXBase::DecideFrame(const ffgl::ProcessOpenGLData* data, Frame& frame) {
  if (!data || data->inputTextureCount < 1 || !data->inputTextures || !data->inputTextures[0])
    return false;
  frame.input = *data->inputTextures[0];
  const ffgl::TextureDesc& input = frame.input;
  // A texture with no allocated size has no picture to read (and would divide by zero).
  if (input.hardwareWidth == 0 || input.hardwareHeight == 0) return false;
  // A name that is no texture would leave GL_INVALID_OPERATION from the first bind for
  // the host to find; such a frame is refused before anything is drawn.
  if (input.handle == 0 || glIsTexture(input.handle) != GL_TRUE) return false;

  if (const ffglex::HostStateKeeper* keeper = ffglex::HostStateKeeper::Open())
    for (int i = 0; i < 4; ++i) frame.viewport[i] = keeper->HostViewport()[i];
  // The fields keep the aspect the host reported: a frame drawn at another size only
  // changes the sizes derived from its viewport, not the field set.
  frame.fieldH = FieldHeight(CurrentViewport().width, CurrentViewport().height);
  if (!EnsureFieldTargets(kFieldWidth, frame.fieldH)) return false;

  frame.p = parameterSlots.Read(Params());
  frame.key = SubjectKeyOf(frame.p);
  PerfFrameBegin(perf);
  frame.scale = RenderScale(frame.p.renderScale, frame.viewport[2], frame.viewport[3]);
  frame.work = WorkingSizeFor(frame.viewport[2], frame.viewport[3], frame.scale);
  frame.inertiaPre = InertiaPrecompute(genericInertia, frame.work);
  frame.maxUV[0] = static_cast<float>(input.width) / static_cast<float>(input.hardwareWidth);
  frame.maxUV[1] = static_cast<float>(input.height) / static_cast<float>(input.hardwareHeight);
  frame.frameInput = input.handle;
  return true;
}

void FXBase::RunFieldPasses(Frame& frame) {
  const FrameParameters& p = frame.p;
  const char* vertex = glsl::pipeline_passthrough_vert;

  PassTimingPoint(kPassStab);
  InputStabiliser::Inputs stab{};
  stab.hostTexture = frame.input.handle;
  stab.pictureWidth = frame.input.width;
  stab.pictureHeight = frame.input.height;
  stab.hardwareWidth = frame.input.hardwareWidth;
  stab.hardwareHeight = frame.input.hardwareHeight;
  stab.workWidth = frame.work.width;
  stab.workHeight = frame.work.height;
  stab.scale = frame.scale;
  stab.dt = frameDt;
  stab.scopePerson = p.scopePerson;
  stab.edgeSmooth = p.edgeSmooth;
  stab.key = frame.key;
  stab.revealRequested = motionReveal && p.motionMode == 1 && (!p.hasMotion || p.motion > 0.001f);
  stab.motionSens = p.motionSens;
  stab.motionDecay = p.motionDecay;
  frame.frameInput = stabiliser.Run(quad_, vertex, stab);

  PassTimingPoint(kPassFields);
  // A screen is keyed on the colours it was shot with: the stabilised picture has its
  // spill taken out already, which would pull the soft edge towards the subject. Both
  // pictures share the texture layout, so maxUV holds for either.
  const GLuint keyedInput = KeysOnScreen(frame.key.mode) ? frame.input.handle : frame.frameInput;
  const unsigned pictureSize[2] = {frame.input.width, frame.input.height};
  frame.key = PrepareSubjectKey(frame.key, p.learnBackground, keyedInput, pictureSize, frame.maxUV,
                                frame.fieldH);
  const float maxUV[2] = {frame.maxUV[0], frame.maxUV[1]};
  const MaskField::Inputs mask{keyedInput,  {maxUV[0], maxUV[1]},
                               kFieldWidth, frame.fieldH,
                               frame.key,   FieldSmoothingRate(p.edgeSmooth, frameDt)};
  if (motionEnabled) {
    // The motion pass makes the raw mask from the same input reads as its own field.
    const MotionField::Inputs motion{keyedInput,   {maxUV[0], maxUV[1]}, kFieldWidth, frame.fieldH,
                                     p.motionSens, p.motionDecay,        frameDt,     frame.key};
    motionField.Run(quad_, motion);
    maskField.RunBlurs(quad_, mask);
  } else {
    maskField.Run(quad_, mask);
  }
  // The keyed reveal compares the key's mask of this frame with the last frame's.
  const InputStabiliser::SubjectFields subject{
      maskField.Current().TextureId(), maskField.Previous().TextureId(), {maxUV[0], maxUV[1]}};
  stabiliser.RunSubjectReveal(quad_, subject);

  frame.now = HostTime();
  frameDt = FrameTimeStep(frame.now, lastFrameTime);
  lastFrameTime = frame.now;

  physics.Run(quad_,
              {maskField.Current().TextureId(), kFieldWidth, frame.fieldH, frameDt, p.inertia});
  const GLint* viewport = frame.viewport;
  if (frame.inertiaPre && p.inertia > 0.0f && physics.inertiaTex.Created())
    physics.RunInertia(
        quad_, static_cast<float>(viewport[3]) / static_cast<float>(std::max(1, viewport[2])));
  ffglex::SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  OnFieldsReady();
}

void FXBase::DrawMain(Frame& frame) {
  PassTimingPoint(kPassHist);
  PassTimingPoint(kPassPre);
  PassTimingPoint(kPassState);
  PassTimingPoint(kPassMain);
  frame.materialRow = DebrisMaterialRow(static_cast<float>(frame.p.material), autoMaterial);
  {
    std::optional<ffglex::ScopedFramebufferBinding> routeTarget;
    frame.route = EnterRoute(frame, routeTarget);
    // A reduced target kept after the route is left would hold pool memory for nothing.
    if (frame.route != Route::kScaled) output.Leave();
    DrawMainPass(frame);
  }
  const GLint* viewport = frame.viewport;
  ffglex::SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

FXBase::Route FXBase::EnterRoute(const Frame& frame,
                                 std::optional<ffglex::ScopedFramebufferBinding>& target) {
  const FrameParameters& p = frame.p;
  const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The mask view shows the mask alone: no piece is drawn over it, and the pieces wait
  // as they do while debris is off.
  if (!p.showMask && p.material != 0 && frame.materialRow >= 0 && p.debris > 0.001f &&
      DebrisRouteReady(frame.work.width, frame.work.height, frame.now)) {
    const RenderTarget& source = *debris.SourceTarget();
    target.emplace(source.FramebufferId());
    ffglex::SetViewport(0, 0, static_cast<GLsizei>(source.Width()),
                        static_cast<GLsizei>(source.Height()));
    glClearBufferfv(GL_COLOR, 0, clear);
    return Route::kDebris;
  }
  if (frame.scale < 0.999f && ScaledRouteReady(glsl::pipeline_passthrough_vert, frame.work.width,
                                               frame.work.height, frame.now)) {
    target.emplace(output.scaledTarget->resource.FramebufferId());
    ffglex::SetViewport(0, 0, frame.work.width, frame.work.height);
    glClearBufferfv(GL_COLOR, 0, clear);
    return Route::kScaled;
  }
  return Route::kDirect;
}

void FXBase::DrawMainPass(const Frame& frame) {
  const bool boundInertia = genericInertia && frame.inertiaPre && physics.inertiaTex.Created();
  mainPassProgram = &mainPrograms.Program(mainPrograms.Choose(Params(), boundInertia));
  ShaderProgram& program = *mainPassProgram;
  FullscreenPass pass(nullptr, program);
  // The base sent the frame's uniforms to its own program; the chosen one gets them too.
  SendDefaultUniforms(program);
  SendParams(program);
  pass.BindTexture(0, "inputTexture", frame.frameInput);
  pass.BindTexture(1, "maskField", maskField.Current().TextureId());
  if (motionEnabled) pass.BindTexture(3, "motionField", motionField.Current().TextureId());
  pass.BindTexture(5, "physField", physics.Current().TextureId());
  const GLuint reveal = stabiliser.CurrentReveal();
  if (motionReveal && reveal) pass.BindTexture(6, "revealField", reveal);
  if (boundInertia) pass.BindTexture(15, "inertiaField", physics.inertiaTex.TextureId());

  program.Set("maxUV", frame.maxUV[0], frame.maxUV[1]);
  program.Set("fieldTexel", 1.0f / static_cast<float>(kFieldWidth),
              1.0f / static_cast<float>(fieldSize[1]));
  // The size of what is drawn into: the route's target, or the frame's own viewport
  // (already sent with the default uniforms).
  if (frame.route != Route::kDirect)
    program.Set("resolution", static_cast<float>(frame.work.width),
                static_cast<float>(frame.work.height));
  program.Set("beatClock", barClock.Advance(BarPhase()));
  if (genericInertia) program.Set("fxInertiaPre", boundInertia ? 1.0f : 0.0f);
  program.Set("fxSubjectKeyed", KeysSubject(frame.key.mode) ? 1.0f : 0.0f);

  OnBeforeMainDraw();
  pass.Draw(quad_);
  OnAfterMainDraw();
}

void FXBase::FinishRoute(const Frame& frame) {
  PassTimingPoint(kPassBlit);
  if (frame.route == Route::kScaled) output.Blit(quad_);

  PassTimingPoint(kPassDebris);
  if (frame.route != Route::kDebris) return;
  const FrameParameters& p = frame.p;
  DebrisSystem::Inputs in{};
  in.dt = frameDt;
  in.amount = p.debris;
  in.inertia = p.inertia;
  in.collide = p.collide;
  in.ground = p.ground;
  in.materialRow = frame.materialRow;
  in.physTex = physics.Current().TextureId();
  in.fieldTex = maskField.Current().TextureId();
  in.motionTex = motionEnabled ? motionField.Current().TextureId() : 0;
  in.useMotion = motionEnabled;
  // The composed main leaves valid premultiplied colour: effects end in safePM, and so
  // do the Studio 3D look and the reveal's blend after them.
  in.pictureValid = true;
  in.subjectKeyed = KeysSubject(frame.key.mode);
  debris.RenderDebris(quad_, in);
}

void FXBase::EndFrame(const Frame& frame) {
  PassTimesReport();
  PerfFrameEnd(perf, frame.viewport[2], frame.viewport[3], frame.scale);
}
