// Field work at one field size, as a frame runs it with the stabiliser off: the mask
// passes, the motion field and the body physics, each timed on its own (glFinish and
// the wall clock: llvmpipe's timer queries do not cover whole passes). Beside it run
// the same passes as they were before they were rewritten for fewer reads (the programs
// kept in tests/pipeline/reference: filtered reads of every tap, the two full-window
// physics stages), so one run gives the before/after ratio.
#pragma once

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "EmbeddedGlsl.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "pipeline/BodyPhysics.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"
#include "pipeline/MaskField.h"
#include "pipeline/MotionField.h"
#include "reference/ReferenceFieldPasses.h"

namespace fieldbench {

// The wall clock; with NOX_BENCH_CPU_TIME=1 the processor time of the whole process
// instead (llvmpipe's threads included), which holds steadier on a shared machine.
inline double Seconds() {
  static const bool cpu = std::getenv("NOX_BENCH_CPU_TIME") != nullptr;
  if (cpu) {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times the steps of one frame, each from the end of the one before it (the GPU
// finished at both ends).
class LapTimer {
 public:
  LapTimer() {
    glFinish();
    last_ = Seconds();
  }
  // Milliseconds since the last lap (or the start) into `into`.
  void Lap(double& into) {
    glFinish();
    const double now = Seconds();
    into = 1000.0 * (now - last_);
    last_ = now;
  }

 private:
  double last_ = 0.0;
};

// A keyed figure (body, head, an arm that swings) drifting right by about 1 % of the
// height per frame: premultiplied RGBA8, row 0 at the bottom.
inline std::vector<uint8_t> FigureFrame(int w, int h, int frame) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
  const float s = float(h);
  const float cx = 0.4f * float(w) + 0.01f * s * float(frame);
  const float armAngle = 0.35f * std::sin(0.5f * float(frame));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const float bx = (fx - cx) / (0.16f * s), by = (fy - 0.38f * s) / (0.28f * s);
      const float hx = (fx - cx) / (0.09f * s), hy = (fy - 0.76f * s) / (0.09f * s);
      // The arm: a bar from the shoulder at an angle.
      const float ax = fx - cx, ay = fy - 0.55f * s;
      const float along = ax * std::cos(armAngle) + ay * std::sin(armAngle);
      const float across = -ax * std::sin(armAngle) + ay * std::cos(armAngle);
      const bool arm = along > 0.0f && along < 0.32f * s && std::fabs(across) < 0.03f * s;
      if (!(bx * bx + by * by < 1.0f || hx * hx + hy * hy < 1.0f || arm)) continue;
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(90 + (x * 7) % 120);
      p[1] = uint8_t(60 + (y * 5) % 100);
      p[2] = 140;
      p[3] = 255;
    }
  }
  return px;
}

// Milliseconds of one frame's field work, per pass.
struct PassTimes {
  // Today: the motion pass (input taps, raw mask and trail), the mask's blurs and
  // smoothing, the physics (signal pass and window pass; the signal pass also alone).
  double inputPass = 0, maskBlurs = 0, physicsSignal = 0, physics = 0;
  // Before: the four mask passes, the motion pass, the two physics stages.
  double referenceMask = 0, referenceMotion = 0, referencePhysics = 0;
  double MaskAndMotion() const { return inputPass + maskBlurs; }
  double Now() const { return MaskAndMotion() + physics; }
  double ReferenceMaskAndMotion() const { return referenceMask + referenceMotion; }
  double Before() const { return ReferenceMaskAndMotion() + referencePhysics; }
  void Add(const PassTimes& o) {
    inputPass += o.inputPass;
    maskBlurs += o.maskBlurs;
    physicsSignal += o.physicsSignal;
    physics += o.physics;
    referenceMask += o.referenceMask;
    referenceMotion += o.referenceMotion;
    referencePhysics += o.referencePhysics;
  }
  void Scale(double f) {
    inputPass *= f;
    maskBlurs *= f;
    physicsSignal *= f;
    physics *= f;
    referenceMask *= f;
    referenceMotion *= f;
    referencePhysics *= f;
  }
};

// A mask field with its programs and targets at w x h.
inline bool MakeMaskField(MaskField& mask, int w, int h) {
  const char* vertex = glsl::pipeline_passthrough_vert;
  return mask.CompileMask(vertex) && mask.CompileBlur(vertex) && mask.CompileSmooth(vertex) &&
         mask.CreateTargets(w, h);
}

class FieldWork {
 public:
  // The field is the input's size (the frame driver makes it 480 wide).
  bool Init(int w, int h) {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    w_ = w;
    h_ = h;
    const char* vertex = glsl::pipeline_passthrough_vert;
    return quad_.Initialise() && MakeMaskField(mask_, w, h) && motion_.Compile(vertex) &&
           motion_.CreateTargets(w, h, mask_.maskWork[0].TextureId()) &&
           physics_.CompilePhysics(vertex) && physics_.CreateTargets(w, h, false) &&
           referenceMask_.Create(w, h) && referenceMotion_.Create(w, h) &&
           referencePhysics_.Create(w, h);
  }

  PassTimes Frame(GLuint input) {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    constexpr float dt = 1.0f / 60.0f;
    const MaskField::Inputs maskIn{input, {1.0f, 1.0f}, w_, h_, SubjectKey{}, 0.3f};
    const MotionField::Inputs motionIn{input, {1.0f, 1.0f}, w_, h_, 0.6f, 0.92f, dt, SubjectKey{}};
    PassTimes t;
    LapTimer laps;
    // As the frame runs them with the motion field on: the motion pass makes the raw
    // mask too, then the mask is blurred and smoothed.
    motion_.Run(quad_, motionIn);
    laps.Lap(t.inputPass);
    mask_.RunBlurs(quad_, maskIn);
    laps.Lap(t.maskBlurs);
    const BodyPhysics::Inputs in{mask_.Current().TextureId(), w_, h_, dt, 1.0f};
    // The signal pass alone, for the breakdown; Run makes it again with the state pass.
    physics_.RunSignal(quad_, in);
    laps.Lap(t.physicsSignal);
    physics_.Run(quad_, in);
    laps.Lap(t.physics);
    referenceMask_.Run(quad_, maskIn);
    laps.Lap(t.referenceMask);
    referenceMotion_.Run(quad_, motionIn);
    laps.Lap(t.referenceMotion);
    referencePhysics_.Run(quad_, referenceMask_.field.Current().TextureId(), w_, h_, dt, 1.0f);
    laps.Lap(t.referencePhysics);
    return t;
  }

  // The same work timed as a frame runs it: no wait between the passes of one side, so
  // the rasteriser may overlap the end of one pass with the start of the next. Returns
  // (today, before) in milliseconds.
  std::pair<double, double> WholeFrame(GLuint input) {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    constexpr float dt = 1.0f / 60.0f;
    const MaskField::Inputs maskIn{input, {1.0f, 1.0f}, w_, h_, SubjectKey{}, 0.3f};
    const MotionField::Inputs motionIn{input, {1.0f, 1.0f}, w_, h_, 0.6f, 0.92f, dt, SubjectKey{}};
    glFinish();
    const double t0 = Seconds();
    motion_.Run(quad_, motionIn);
    mask_.RunBlurs(quad_, maskIn);
    physics_.Run(quad_, {mask_.Current().TextureId(), w_, h_, dt, 1.0f});
    glFinish();
    const double t1 = Seconds();
    referenceMask_.Run(quad_, maskIn);
    referenceMotion_.Run(quad_, motionIn);
    referencePhysics_.Run(quad_, referenceMask_.field.Current().TextureId(), w_, h_, dt, 1.0f);
    glFinish();
    const double t2 = Seconds();
    return {1000.0 * (t1 - t0), 1000.0 * (t2 - t1)};
  }

  void Release() {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    mask_.Release();
    motion_.Release();
    physics_.Release();
    referenceMask_.Release();
    referenceMotion_.Release();
    referencePhysics_.Release();
    quad_.Release();
  }

 private:
  int w_ = 0, h_ = 0;
  ScreenQuad quad_;
  MaskField mask_;
  MotionField motion_;
  BodyPhysics physics_;
  fieldref::ReferenceMaskField referenceMask_;
  fieldref::ReferenceMotionField referenceMotion_;
  fieldref::ReferencePhysics referencePhysics_;
};

}  // namespace fieldbench

#include "pipeline/InputStabiliser.h"
#include "pipeline/TemporalRates.h"

namespace fieldbench {

// The old reveal program writes its trail and movement in full floats, as the reveal
// stored them then.
constexpr GLenum kOldRevealFormat = GL_RG32F;

// The input stabiliser with and without the reveal at an input size, and the reveal as
// it was (the change test repeated for each of nine neighbours, tests/pipeline/reference)
// on the same pictures, each alone: milliseconds per frame.
// Also the reveal alone three ways: without the watch that counts where it opens (as it
// was), with it, and on keyed footage (the change test reading the key's mask fields).
struct RevealTimes {
  double stabiliser = 0, reveal = 0, referenceReveal = 0;
  double unwatched = 0, watched = 0, keyed = 0;
};

class RevealWork {
 public:
  bool Init(int w, int h) {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    w_ = w;
    h_ = h;
    std::ifstream in(std::string(NOX_SOURCE_DIR) +
                     "/tests/pipeline/reference/reveal_reference.frag.glsl");
    std::stringstream text;
    text << in.rdbuf();
    const char* vertex = glsl::pipeline_passthrough_vert;
    // The reveal as it was: nothing counts where it opens.
    unwatched_.watch.enabled = false;
    return quad_.Initialise() && plain_.CompileStabiliser(vertex) &&
           withReveal_.CompileStabiliser(vertex) &&
           reference_.Compile(vertex, text.str().c_str()) &&
           out_.Create(uint32_t(w), uint32_t(h), kOldRevealFormat) &&
           unwatched_.CompileStabiliser(vertex) && keyed_.CompileStabiliser(vertex) &&
           subject_[0].Create(480, 270, GL_RGBA32F) && subject_[1].Create(480, 270, GL_RGBA32F);
  }

  // The reveal alone (the stabiliser's time taken off) of each instance, in one frame.
  void RevealAlone(GLuint input, RevealTimes& t) {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    InputStabiliser::Inputs in = Inputs(input);
    in.revealRequested = true;
    glFinish();
    double t0 = Seconds();
    unwatched_.Run(quad_, glsl::pipeline_passthrough_vert, in);
    glFinish();
    double t1 = Seconds();
    t.unwatched = 1000.0 * (t1 - t0);
    withReveal_.Run(quad_, glsl::pipeline_passthrough_vert, in);
    glFinish();
    t0 = Seconds();
    t.watched = 1000.0 * (t0 - t1);
    in.key.mode = MaskMode::kLumaKey;
    keyed_.Run(quad_, glsl::pipeline_passthrough_vert, in);
    const InputStabiliser::SubjectFields fields{
        subject_[0].TextureId(), subject_[1].TextureId(), {1.0f, 1.0f}};
    keyed_.RunSubjectReveal(quad_, fields);
    glFinish();
    t.keyed = 1000.0 * (Seconds() - t0);
  }

  InputStabiliser::Inputs Inputs(GLuint input) const {
    InputStabiliser::Inputs in{};
    in.hostTexture = input;
    in.hardwareWidth = unsigned(w_);
    in.hardwareHeight = unsigned(h_);
    in.workWidth = w_;
    in.workHeight = h_;
    in.scale = 1.0f;
    in.dt = 1.0f / 60.0f;
    in.scopePerson = true;
    in.edgeSmooth = 0.8f;
    in.motionSens = 0.6f;
    in.motionDecay = 0.92f;
    return in;
  }

  RevealTimes Frame(GLuint input) {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    InputStabiliser::Inputs in = Inputs(input);
    RevealTimes t;
    glFinish();
    double t0 = Seconds();
    in.revealRequested = false;
    plain_.Run(quad_, glsl::pipeline_passthrough_vert, in);
    glFinish();
    double t1 = Seconds();
    t.stabiliser = 1000.0 * (t1 - t0);
    in.revealRequested = true;
    withReveal_.Run(quad_, glsl::pipeline_passthrough_vert, in);
    glFinish();
    t0 = Seconds();
    t.reveal = 1000.0 * (t0 - t1) - t.stabiliser;
    {
      InputStabiliser& s = withReveal_;
      FullscreenPass pass(&out_, reference_);
      pass.BindTexture(0, "curTex", s.stabTex[s.stabIndex].TextureId());
      pass.BindTexture(1, "prevTex", s.stabTex[1 - s.stabIndex].TextureId());
      pass.BindTexture(2, "histTex", s.revealTex[1 - s.revealIndex].TextureId());
      reference_.Set("texel", 1.0f / float(w_), 1.0f / float(h_));
      reference_.Set("thr", 0.14f - 0.11f * in.motionSens);
      reference_.Set("decay", DecayPerFrame(in.motionDecay, in.dt));
      reference_.Set("warm", 1.0f);
      pass.Draw(quad_);
    }
    glFinish();
    t.referenceReveal = 1000.0 * (Seconds() - t0);
    return t;
  }

  void Release() {
    const ffglex::HostStateKeeper keeper;  // as the plug-in's entry calls run
    plain_.Release();
    withReveal_.Release();
    unwatched_.Release();
    keyed_.Release();
    for (RenderTarget& r : subject_) r.Release();
    reference_.FreeGLResources();
    out_.Release();
    quad_.Release();
  }

 private:
  int w_ = 0, h_ = 0;
  ScreenQuad quad_;
  InputStabiliser plain_;
  InputStabiliser withReveal_;
  InputStabiliser unwatched_;
  InputStabiliser keyed_;
  RenderTarget subject_[2];  // mask fields for the keyed reveal to read
  ShaderProgram reference_;
  RenderTarget out_;
};

}  // namespace fieldbench
