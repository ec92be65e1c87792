/*
 * Advances two ping-pong pairs, the stabilised picture and the reveal trail: a pass reads the
 * current half, draws into the other, then the index flips. Run decides whether the passes are
 * needed, prepares the targets, draws the input against the last stabilised picture and returns
 * the texture for later passes. A requested reveal is described in `pending` and drawn either at
 * once or, for a key that needs this frame's mask field, by RunSubjectReveal. The warm-up counters
 * tell the shaders when the history may be used.
 */
#include "pipeline/InputStabiliser.h"

#include <algorithm>
#include <cmath>

#include "EmbeddedGlsl.h"
#include "pipeline/ComposedShader.h"
#include "pipeline/FrameDecisions.h"
#include "pipeline/FullscreenPass.h"
#include "pipeline/TemporalRates.h"

namespace {

// The share of the allocated texture's side the picture fills.
float PictureShare(unsigned picture, unsigned hardware) {
  // A picture 1080 high in a texture allocated 2048 high gives about 0.53. An allocated size of
  // zero counts as fully filled, which avoids the division by zero.
  return hardware > 0 ? std::min(1.0f, float(picture) / float(hardware)) : 1.0f;
}

}  // namespace

bool InputStabiliser::CompileStabiliser(const char* vertex) {
  // The composed string is a temporary that lives until this full expression ends, so its c_str()
  // stays valid throughout Compile.
  return stabProgram.Compile(
      vertex, ComposedFragment(glsl::shaders_valid_colour, glsl::pipeline_subject_key,
                               glsl::pipeline_stabilise_frag)
                  .c_str());
}

// Keeps the pair, and with it the history, while the size is unchanged. Otherwise the reveal
// targets go too, because they are made at the stabiliser's size, and both warm-ups restart. The
// size is stored before the textures are created, but a failed creation is still noticed next time
// through Created().
bool InputStabiliser::EnsureTargets(int width, int height) {
  if (width == stabWidth && height == stabHeight && stabTex[0].Created() && stabTex[1].Created())
    return true;
  for (RenderTarget& t : stabTex) t.Release();
  ReleaseReveal();
  stabWidth = width;
  stabHeight = height;
  stabWarmup = revealWarmup = 2;
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(height);
  if (stabTex[0].Create(w, h, GL_RGBA8)) stabTex[1].Create(w, h, GL_RGBA8);
  return stabTex[0].Created() && stabTex[1].Created() && texelSampler.Create();
}

// Builds the reveal's programs and targets on first use. revealProgram compiles last, so its
// Ready() stands for all three programs; if one fails, all are freed and revealFailed blocks
// another compile until Release.
bool InputStabiliser::EnsureReveal(const char* vertex) {
  if (!revealProgram.Ready() && !revealFailed) {
    if (!changeProgram.Compile(vertex, glsl::pipeline_reveal_change_frag) ||
        !subjectChangeProgram.Compile(
            vertex,
            ComposedFragment(glsl::shaders_subject_cover, glsl::pipeline_reveal_subject_change_frag)
                .c_str()) ||
        !revealProgram.Compile(vertex, glsl::pipeline_reveal_frag)) {
      changeProgram.FreeGLResources();
      subjectChangeProgram.FreeGLResources();
      revealProgram.FreeGLResources();
      revealFailed = true;
    }
  }
  if (!revealProgram.Ready()) return false;
  // No size check is needed here: EnsureTargets drops these targets whenever the size changes. If
  // one of the three cannot be made, the rest are released, so a partial set is not kept.
  if (!revealTex[0].Created()) {
    const auto w = static_cast<uint32_t>(stabWidth);
    const auto h = static_cast<uint32_t>(stabHeight);
    revealWarmup = 2;
    if (!revealTex[0].Create(w, h, kRevealFormat) || !revealTex[1].Create(w, h, kRevealFormat) ||
        !AcquireChangeTarget(changeTex, stabWidth, stabHeight))
      ReleaseReveal();
  }
  return revealTex[0].Created() && revealTex[1].Created() && changeTex;
}

bool InputStabiliser::StabiliserAvailable(int width, int height) {
  return stabRetry.Attempt(width, height, retryClock, [&] { return EnsureTargets(width, height); });
}

bool InputStabiliser::RevealAvailable(const char* vertex) {
  // A program that does not build is said by the compiler's own line, once.
  return revealRetry.Attempt(
      stabWidth, stabHeight, retryClock, [&] { return EnsureReveal(vertex); },
      [&] { return !revealFailed; });
}

void InputStabiliser::ReleaseReveal() {
  for (RenderTarget& t : revealTex) t.Release();
  ReleaseChangeTarget(changeTex);
}

// Expects Run to have filled `pending` and flipped stabIndex, so that stabIndex names this frame's
// picture and `previous` the one before it.
void InputStabiliser::RunReveal(const ScreenQuad& quad, int previous, const SubjectFields* fields) {
  // More sensitivity lowers the threshold: 0 gives 0.14, 0.5 gives 0.085 and 1 gives 0.03.
  const float thr = 0.14f - 0.11f * pending.motionSens;
  if (fields) {
    FullscreenPass pass(&changeTex->resource.target, subjectChangeProgram);
    pass.BindTexture(0, "curTex", stabTex[stabIndex].TextureId(), texelSampler.Id());
    pass.BindTexture(1, "prevTex", stabTex[previous].TextureId(), texelSampler.Id());
    pass.BindTexture(2, "subjectNow", fields->now);
    pass.BindTexture(3, "subjectBefore", fields->before);
    subjectChangeProgram.Set("maxUV", fields->maxUV[0], fields->maxUV[1]);
    subjectChangeProgram.Set("thr", thr);
    pass.Draw(quad);
  } else {
    FullscreenPass pass(&changeTex->resource.target, changeProgram);
    pass.BindTexture(0, "curTex", stabTex[stabIndex].TextureId(), texelSampler.Id());
    pass.BindTexture(1, "prevTex", stabTex[previous].TextureId(), texelSampler.Id());
    changeProgram.Set("thr", thr);
    pass.Draw(quad);
  }
  {
    FullscreenPass pass(&revealTex[1 - revealIndex], revealProgram);
    pass.BindTexture(0, "changeTex", changeTex->resource.target.TextureId());
    pass.BindTexture(1, "histTex", revealTex[revealIndex].TextureId(), texelSampler.Id());
    revealProgram.Set("texel", 1.0f / static_cast<float>(stabWidth),
                      1.0f / static_cast<float>(stabHeight));
    revealProgram.Set("decay", DecayPerFrame(pending.motionDecay, pending.dt));
    // The old trail counts only once both warm-ups have run out. After a resize with a reveal
    // drawn every frame, the counters (stabiliser, reveal) read (1, 2), (0, 1), then (0, 0) here,
    // so the third reveal is the first with warm at 1.
    revealProgram.Set("warm", revealWarmup < 1 && stabWarmup < 1 ? 1.0f : 0.0f);
    revealProgram.Set("frameCount", revealFrame);
    revealFrame = (revealFrame + 1) % kRevealFrames;
    pass.Draw(quad);
  }
  // Runs before the index flips, so 1 - revealIndex is still the trail just drawn.
  watch.Watch(quad, pending.vertex, changeTex->resource.target,
              revealTex[1 - revealIndex].TextureId(), pending.maxUV, pending.dt);
  pending.waiting = false;
  revealIndex = 1 - revealIndex;
  if (revealWarmup > 0) --revealWarmup;
}

// Call it after Run in the same frame, while stabIndex and pending.previous still name the two
// pictures to compare. It does nothing if no reveal is waiting, so a second call is harmless.
void InputStabiliser::RunSubjectReveal(const ScreenQuad& quad, const SubjectFields& fields) {
  if (pending.waiting) RunReveal(quad, pending.previous, &fields);
}

GLuint InputStabiliser::Run(const ScreenQuad& quad, const char* vertex, const Inputs& in) {
  // A reveal left waiting by an earlier frame whose mask field never came is dropped.
  pending.waiting = false;
  if (!in.revealRequested) watch.Rest();
  const bool spill = KeysOnScreen(in.key.mode);
  // A screen key needs the stabiliser even with edge smoothing at zero, but neither reason counts
  // unless scopePerson is set.
  const bool wantStab = in.scopePerson && (in.edgeSmooth > 0.001f || spill);
  if (wantStab || in.revealRequested) {
    // After idle frames the textures hold an old picture and trail, so both histories restart. If
    // only the reveal was off, just its own warm-up restarts below.
    if (!stabActive) stabWarmup = revealWarmup = 2;
    if (in.revealRequested) {
      if (!revealActive) revealWarmup = 2;
      revealActive = true;
    } else {
      revealActive = false;
    }
    stabActive = true;
  } else {
    stabActive = revealActive = false;
    return in.hostTexture;
  }

  const WorkingSize size =
      StabiliserSize(in.pictureWidth, in.pictureHeight, in.hardwareWidth, in.hardwareHeight,
                     {in.workWidth, in.workHeight}, in.scale);
  // One NaN or infinite step would spoil the running sum for good, so only finite, positive steps
  // are added.
  if (std::isfinite(in.dt) && in.dt > 0.0f) retryClock += double(in.dt);
  // Without targets the frame goes on with the host's texture and no reveal, since the change test
  // needs the stabilised pair. A reveal that is unavailable, by contrast, does not stop the
  // stabiliser.
  if (!StabiliserAvailable(size.width, size.height)) return in.hostTexture;
  const bool reveal = in.revealRequested && RevealAvailable(vertex);

  {
    FullscreenPass pass(&stabTex[1 - stabIndex], stabProgram);
    pass.BindTexture(0, "inputTexture", in.hostTexture);
    // Read through the texture's own filter: bound with the texel sampler, this one read
    // made LeakSanitizer's exit scan crash on a stale dynamic-TLS entry in a plug-in
    // host process (GCC 12's runtime, Mesa 22.3); the saving was a few percent.
    pass.BindTexture(1, "prevTex", stabTex[stabIndex].TextureId());
    stabProgram.Set("amin", SmoothingRate(in.edgeSmooth, in.dt));
    // The counter drops after the draw, so the first two frames after a restart run with warm at 0
    // and both halves are rewritten before history is used.
    stabProgram.Set("warm", stabWarmup < 1 ? 1.0f : 0.0f);
    // Only a screen key changes colour here; every other mode keeps the picture.
    stabProgram.Set("maskMode", static_cast<float>(spill ? in.key.mode : MaskMode::kAlpha));
    stabProgram.Set("lumaKey", in.key.level);
    stabProgram.Set("keySoft", KeyHalfWidth(in.key.softness));
    pass.Draw(quad);
  }
  // Remembers the half just read before flipping: the change test compares it with the new one.
  const int previous = stabIndex;
  stabIndex = 1 - stabIndex;
  if (stabWarmup > 0) --stabWarmup;

  if (reveal) {
    // Filled even when the reveal runs at once, because RunReveal takes its settings from here.
    // Only the pointer to the vertex text is kept, so that text must outlive a delayed reveal.
    pending = {true,
               previous,
               in.motionSens,
               in.motionDecay,
               in.dt,
               {PictureShare(in.pictureWidth, in.hardwareWidth),
                PictureShare(in.pictureHeight, in.hardwareHeight)},
               vertex};
    if (!KeysSubject(in.key.mode)) RunReveal(quad, previous, nullptr);
  }
  return stabTex[stabIndex].TextureId();
}

// Until a waiting reveal has been drawn this is still the earlier trail, as the index flips only
// in RunReveal.
GLuint InputStabiliser::CurrentReveal() const {
  return revealTex[revealIndex].Created() ? revealTex[revealIndex].TextureId() : 0;
}

// Clearing revealFailed lets the reveal programs compile again. The warm-ups need no reset here:
// with stabActive false, the next Run that needs the stabiliser restarts them.
void InputStabiliser::Release() {
  stabProgram.FreeGLResources();
  changeProgram.FreeGLResources();
  subjectChangeProgram.FreeGLResources();
  revealProgram.FreeGLResources();
  texelSampler.Release();
  watch.Release();
  for (RenderTarget& t : stabTex) t.Release();
  ReleaseReveal();
  stabWidth = stabHeight = 0;
  stabActive = revealActive = false;
  revealFailed = false;
  pending.waiting = false;
  stabRetry.Reset();
  revealRetry.Reset();
}
