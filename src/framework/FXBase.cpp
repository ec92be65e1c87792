/*
 * Makes and drops the GL programs and targets of the frame pipeline, and settles what each frame's
 * subject is keyed on. Init compiles programs only; the field targets are made by
 * EnsureFieldTargets when a frame first needs them or their size changes, and Clean gives
 * everything back. The debris and reduced-scale routes are asked for through retry objects, so a
 * refusal costs a frame its route and not its picture. PrepareSubjectKey runs the background or
 * person passes when one is chosen and falls back to the input's alpha when they give no key.
 */
#include "framework/FXBase.h"

#include "EmbeddedGlsl.h"
#include "base/gl/LogDiagnostic.h"
#include "base/gl/ScopedBindings.h"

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

// The motion and inertia programs are built only if their switches are on, so SetupEffect has to
// fix those switches before this runs. The first program that does not build ends the call.
FFResult FXBase::Init() {
  const char* vertex = glsl::pipeline_passthrough_vert;
  if (!maskField.CompileMask(vertex)) return FF_FAIL;
  if (!maskField.CompileBlur(vertex)) return FF_FAIL;
  if (motionEnabled && !motionField.Compile(vertex)) return FF_FAIL;
  if (!physics.CompilePhysics(vertex)) return FF_FAIL;
  if (!stabiliser.CompileStabiliser(vertex)) return FF_FAIL;
  if (!maskField.CompileSmooth(vertex)) return FF_FAIL;
  if (genericInertia && !physics.CompileInertia(vertex)) return FF_FAIL;
  // Every program the main pass may draw with, so that no parameter ever waits for one.
  if (!mainPrograms.Compile(*this)) return FF_FAIL;
  return FF_SUCCESS;
}

void FXBase::Clean() {
  mainPrograms.Release();
  // The last frame may have left this pointing at a program just released; the base's own program
  // is what it starts with.
  mainPassProgram = &shader_;
  maskField.Release();
  motionField.Release();
  physics.Release();
  stabiliser.Release();
  output.Release();
  debris.Release();
  backgroundKey.Release();
  personKey.Release();
  personRetry.Reset();
  saidPersonFailed = false;
  debrisRetry.Reset();
  scaledRetry.Reset();
  // No request has a width of zero, so the next frame makes the whole field set again.
  fieldSize[0] = fieldSize[1] = 0;
  PerfRelease(perf);
}

// Returns at once while size and targets still match, which is the normal frame. On false,
// DecideFrame refuses the frame before any pass is run.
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
  // Back to the initial value: the next time step is taken as on a first frame, not measured from
  // a frame that used the old fields.
  lastFrameTime = -1.0;
  return true;
}

bool FXBase::EnsureDebris(int width, int height) { return debris.EnsureDebris(width, height); }

// The first function makes the targets; the second tells the retry whether a failure can be a
// refused allocation, which it is not when the programs failed.
bool FXBase::DebrisRouteReady(int width, int height, double now) {
  // Programs that do not build are said by the compiler's own line, once.
  return debrisRetry.Attempt(
      width, height, now,
      [&] { return EnsureDebris(width, height) && debris.SourceTarget() != nullptr; },
      [&] { return !debris.programsFailed; });
}

bool FXBase::ScaledRouteReady(const char* vertex, int width, int height, double now) {
  return scaledRetry.Attempt(
      width, height, now, [&] { return output.Begin(vertex, width, height); },
      [&] { return !output.blitFailed; });
}

// Luma and alpha keys need no pass of their own here and go through unchanged.
SubjectKey FXBase::PrepareSubjectKey(SubjectKey key, bool learn, GLuint frameInput,
                                     const unsigned pictureSize[2], const float maxUV[2],
                                     int fieldH) {
  if (key.mode == MaskMode::kBackground)
    return PrepareBackgroundKey(key, learn, frameInput, maxUV, fieldH);
  if (learn && !saidLearnUnused) {
    LogDiagnostic("Nox Tessel: Learn Background does nothing unless Mask Source is Background");
    saidLearnUnused = true;
  }
  if (key.mode == MaskMode::kPerson)
    return PreparePersonKey(key, frameInput, pictureSize, maxUV, fieldH);
  return key;
}

SubjectKey FXBase::PreparePersonKey(SubjectKey key, GLuint frameInput,
                                    const unsigned pictureSize[2], const float maxUV[2],
                                    int fieldH) {
  const person::PersonKey::Inputs in{frameInput,
                                     static_cast<int>(pictureSize[0]),
                                     static_cast<int>(pictureSize[1]),
                                     {maxUV[0], maxUV[1]},
                                     kFieldWidth,
                                     fieldH};
  // Read here because the frame's own time is only taken after the field passes.
  const double now = HostTime();
  const bool mayTry = personRetry.MayTry(kFieldWidth, fieldH, now);
  switch (personKey.Run(quad_, in, mayTry)) {
    case person::PersonKey::Outcome::kKeyed:
      // Recorded only to end an earlier refusal; an ordinary keyed frame has nothing to note.
      if (personRetry.Refused()) personRetry.Record(true, kFieldWidth, fieldH, now);
      key.fieldKey = personKey.Key();
      return key;
    case person::PersonKey::Outcome::kRefused:
      // A frame that was told to wait made no attempt, so it must not count as a new refusal.
      if (mayTry) personRetry.Record(false, kFieldWidth, fieldH, now);
      break;
    case person::PersonKey::Outcome::kFailed:
      if (!saidPersonFailed) {
        LogDiagnostic("Nox Tessel: the Person mask source could not be set up on this GPU (" +
                      personKey.Reason() + "); the subject comes from the input's alpha instead");
        saidPersonFailed = true;
      }
      break;
  }
  // Both refusal and failure end here: the frame keys on alpha and carries no field key.
  key.mode = MaskMode::kAlpha;
  key.fieldKey = 0;
  return key;
}

SubjectKey FXBase::PrepareBackgroundKey(SubjectKey key, bool learn, GLuint frameInput,
                                        const float maxUV[2], int fieldH) {
  // A new output size is a new picture of the stage: the plate is learned again.
  const uint32_t viewport[2] = {CurrentViewport().width, CurrentViewport().height};
  // The stored size starts at 0 x 0, so the first keyed frame, say at 1920 x 1080, learns the
  // plate without being asked; the next at that size learns only on request. The size is stored
  // only while this key is chosen, so a change made under another mask source is noticed on
  // return.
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
  // Still the previous frame's step, since this frame's is computed after the field passes.
  in.dt = frameDt;
  in.learn = learn || resized;
  // Lends the mask's work targets; this frame's mask passes run after the key, so nothing of
  // theirs is lost.
  in.scratch[0] = &maskField.maskWork[0];
  in.scratch[1] = &maskField.maskWork[1];
  if (backgroundKey.Run(quad_, glsl::pipeline_passthrough_vert, in)) {
    key.fieldKey = backgroundKey.Key();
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
