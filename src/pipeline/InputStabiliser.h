#pragma once

#include "base/gl/AllocationRetry.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "base/gl/TexelSampler.h"
#include "pipeline/ChangeTargetPool.h"
#include "pipeline/RevealWatch.h"
#include "pipeline/SubjectKey.h"

// The reveal trail alone, in half floats: nothing reads this frame's raw movement
// (the count and the trail are made in one pass; the main pass reads the trail). A
// trail multiplied by its per-frame decay and rounded to nearest rounds back to itself
// once one step is below half a level: in half floats at Motion_Decay 0.999 and 240
// frames per second it stalled near 0.98 (in 8 bits already at 0.99). Rounded down, as
// llvmpipe converts floats to halves, it faded far too fast (about 0.2 left after 10 s where
// 0.55 is due). So the reveal pass rounds each new trail itself, down or up to one of
// the two half floats around it with the chances that keep its expected value, and
// hands the target a value it stores exactly, whatever the driver's rounding. 2 bytes
// a texel, 4 for the pair (a float pair of trail and movement took 16).
constexpr GLenum kRevealFormat = GL_R16F;

// Steadies a keyed input's alpha over time (holding colour where alpha vanishes) and
// marks, per input texel, where the picture moves (the reveal trail). The reveal is two
// passes: the change test once per texel into the change target (shared scratch of all
// reveals of this context and size, ChangeTargetPool.h), then the count, spread and fade.
// Where a key finds the subject in an opaque picture, the change test needs the key's
// mask of this frame: the reveal then waits for the mask field (RunSubjectReveal).
class InputStabiliser {
 public:
  struct Inputs {
    GLuint hostTexture;
    unsigned pictureWidth;
    unsigned pictureHeight;
    unsigned hardwareWidth;
    unsigned hardwareHeight;
    int workWidth;
    int workHeight;
    float scale;
    float dt;  // the previous frame's step
    bool scopePerson;
    float edgeSmooth;
    // The subject key: behind a screen the stabiliser runs to take its spill out.
    SubjectKey key;
    bool revealRequested;
    float motionSens;
    float motionDecay;
  };

  bool CompileStabiliser(const char* vertex);

  // Runs the stabiliser (and the reveal when requested) and returns the texture every
  // later pass of the frame reads: the stabilised copy, or the host's own texture. Where
  // the key finds the subject the reveal is left for RunSubjectReveal.
  GLuint Run(const ScreenQuad& quad, const char* vertex, const Inputs& in);

  // The mask fields the keyed reveal compares: this frame's and the last frame's, and
  // the picture's part of the allocated input texture (the field spans that part only).
  struct SubjectFields {
    GLuint now;
    GLuint before;
    float maxUV[2];
  };
  // The reveal that Run left for the key's mask, if it left one: it opens where the
  // subject moves rather than wherever the picture changes.
  void RunSubjectReveal(const ScreenQuad& quad, const SubjectFields& fields);

  // The current reveal trail, or 0 when there is none to bind.
  GLuint CurrentReveal() const;
  void Release();

  ShaderProgram stabProgram;
  ShaderProgram changeProgram;
  ShaderProgram subjectChangeProgram;
  ShaderProgram revealProgram;
  RenderTarget stabTex[2];
  ChangeTargetSlot changeTex = nullptr;
  RenderTarget revealTex[2];
  // The change test reads the stabilised pictures, the reveal its trail, texel by texel;
  // others filter them.
  TexelSampler texelSampler;
  // Says once when the reveal stays shut, or open over nearly everything, for seconds.
  RevealWatch watch;
  int stabIndex = 0;
  int stabWarmup = 2;
  bool stabActive = false;
  int revealIndex = 0;
  int revealWarmup = 2;
  bool revealActive = false;
  bool revealFailed = false;
  // Counts reveal frames, wrapping at kRevealFrames: it varies the trail's rounding from
  // frame to frame, so a texel's roundings up and down average out over time.
  int revealFrame = 0;
  static constexpr int kRevealFrames = 4096;
  int stabWidth = 0;
  int stabHeight = 0;
  // Refused targets are asked for again only at another size or some seconds later.
  AllocationRetry stabRetry{"the edge stabiliser"};
  AllocationRetry revealRetry{"the motion reveal"};
  double retryClock = 0.0;  // seconds of frames seen

 private:
  bool StabiliserAvailable(int width, int height);
  bool RevealAvailable(const char* vertex);
  bool EnsureTargets(int width, int height);
  bool EnsureReveal(const char* vertex);
  void ReleaseReveal();
  // The change test, then the count, spread and fade; `fields` is null where the
  // picture's alpha is the subject.
  void RunReveal(const ScreenQuad& quad, int previous, const SubjectFields* fields);

  // What the reveal of this frame needs, kept from Run until it runs.
  struct PendingReveal {
    bool waiting = false;
    int previous = 0;
    float motionSens = 0.0f;
    float motionDecay = 0.0f;
    float dt = 0.0f;
    float maxUV[2] = {1.0f, 1.0f};  // the picture's part of the trail
    const char* vertex = nullptr;
  };
  PendingReveal pending;
};
