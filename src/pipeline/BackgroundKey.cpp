/*
 * Keys the subject by comparing each frame with a learned plate of the empty stage. Run makes sure
 * programs and targets fit the field size, then Difference writes the field-size frame and its
 * difference to scratch[1], Majority cleans that into the key by way of scratch[0], and Follow
 * draws the next plate from both. scratch[1] must therefore stay untouched from Difference to the
 * end of Follow. The plate is a pair of targets, one read while the other is written, with an
 * index naming the valid one.
 */
#include "pipeline/BackgroundKey.h"

#include <cmath>

#include "EmbeddedGlsl.h"
#include "base/gl/ScopedBindings.h"
#include "pipeline/ComposedShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"

namespace {

// The follow rate of one tick for a time constant in seconds.
float TickRate(double seconds) {
  // The share of the remaining distance covered in one tick. With a tick of 0.1 s, 5 s gives about
  // 0.0198, 180 s about 0.00056 and 0.05 s about 0.86.
  return static_cast<float>(1.0 - std::exp(-static_cast<double>(BackgroundKey::kTick) / seconds));
}

// A target not yet made counts as 0. The product is taken in size_t from the first factor on.
size_t TargetBytes(const RenderTarget& t, size_t bytesPerTexel) {
  return t.Created() ? size_t{t.Width()} * t.Height() * bytesPerTexel : 0;
}

}  // namespace

bool BackgroundKey::Ensure(const char* vertex, int width, int height) {
  // An unchanged size returns the remembered outcome, so a refused program or target is not tried
  // again every frame.
  if (width == width_ && height == height_) return !failed_;
  width_ = width;
  height_ = height;
  fresh_ = true;
  sinceTick_ = 0.0f;
  // Assumes failure until the end, so each early return below leaves the refusal recorded for this
  // size.
  failed_ = true;
  // Programs do not depend on the size; those already compiled are kept when only the field
  // changes.
  if (!differenceProgram_.Ready() &&
      !differenceProgram_.Compile(
          vertex,
          ComposedFragment(glsl::shaders_valid_colour, glsl::pipeline_subject_key,
                           glsl::pipeline_field_input, glsl::pipeline_background_difference_frag)
              .c_str()))
    return false;
  if (!boxProgram_.Ready() && !boxProgram_.Compile(vertex, glsl::pipeline_background_box_frag))
    return false;
  if (!cutProgram_.Ready() && !cutProgram_.Compile(vertex, glsl::pipeline_background_cut_frag))
    return false;
  if (!learnProgram_.Ready() &&
      !learnProgram_.Compile(
          vertex, ComposedFragment(glsl::pipeline_subject_key, glsl::pipeline_background_learn_frag)
                      .c_str()))
    return false;
  // The plate follows by steps of a few ten-thousandths at the subject's rate: full
  // floats, or it would stall short of the stage (see background_learn.frag.glsl).
  for (RenderTarget& t : plate_)
    if (!RecreateFieldTarget(t, width, height, GL_RGBA32F, GL_NEAREST)) return false;
  if (!RecreateFieldTarget(key_, width, height, GL_R16F, GL_NEAREST)) return false;
  if (!RecreateFieldTarget(cut_, 1, 1, GL_R16F, GL_NEAREST)) return false;
  failed_ = false;
  return true;
}

bool BackgroundKey::Run(const ScreenQuad& quad, const char* vertex, const Inputs& in) {
  // The scratch targets are checked before Ensure, so a call without them changes nothing.
  if (!in.scratch[0] || !in.scratch[1] || !Ensure(vertex, in.fieldWidth, in.fieldHeight))
    return false;
  const bool learn = fresh_ || in.learn;
  if (learn) {
    // The frame becomes the stage at once, and nothing differs from it this frame.
    Difference(quad, in);
    // Uses the field-size copy of the frame that Difference has just left in scratch[1].
    Follow(quad, in, true);
    ffglex::ScopedViewport keepViewport;
    ClearTarget(key_);
    fresh_ = false;
    sinceTick_ = 0.0f;
    return true;
  }
  Difference(quad, in);
  Majority(quad, in);
  // A step that is negative, infinite or not a number counts as 0; a single NaN added here would
  // otherwise stay in the sum and stop the follow for good.
  sinceTick_ += std::isfinite(in.dt) && in.dt > 0.0f ? in.dt : 0.0f;
  // With 0.08 s held over and a step of 0.25 s the sum is 0.33: one Follow runs and about 0.03 s
  // is carried on.
  if (sinceTick_ >= kTick) {
    // At most one step a frame; a long frame does not owe steps to later ones.
    sinceTick_ = std::fmod(sinceTick_, kTick);
    Follow(quad, in, false);
  }
  return true;
}

void BackgroundKey::Difference(const ScreenQuad& quad, const Inputs& in) {
  FullscreenPass pass(in.scratch[1], differenceProgram_);
  pass.BindTexture(0, "inputTexture", in.inputTexture);
  pass.BindTexture(1, "plateTex", plate_[plateIndex_].TextureId());
  differenceProgram_.Set("maxUV", in.maxUV[0], in.maxUV[1]);
  differenceProgram_.Set("fieldTexel", 1.0f / static_cast<float>(in.fieldWidth),
                         1.0f / static_cast<float>(in.fieldHeight));
  // Works on a copy, so the mode and field key forced for this pass do not reach the caller's
  // inputs.
  SubjectKey key = in.key;
  key.mode = MaskMode::kBackground;
  key.fieldKey = 0;
  SendSubjectKey(pass, key, 2);
  pass.Draw(quad);
}

// The window is split into a horizontal and a vertical pass, with finish set only on the second,
// when both directions have been summed. Going through scratch[0] leaves the raw difference in
// scratch[1] for Follow.
void BackgroundKey::Majority(const ScreenQuad& quad, const Inputs& in) {
  {
    FullscreenPass pass(in.scratch[0], boxProgram_);
    pass.BindTexture(0, "src", in.scratch[1]->TextureId());
    boxProgram_.Set("dir", 1.0f / static_cast<float>(in.fieldWidth), 0.0f);
    boxProgram_.Set("finish", 0.0f);
    pass.Draw(quad);
  }
  FullscreenPass pass(&key_, boxProgram_);
  pass.BindTexture(0, "src", in.scratch[0]->TextureId());
  boxProgram_.Set("dir", 0.0f, 1.0f / static_cast<float>(in.fieldHeight));
  boxProgram_.Set("finish", 1.0f);
  pass.Draw(quad);
}

// With whole set, the frame replaces the plate, so how much of the picture differs need not be
// counted. Otherwise the count has to be drawn first, because the learn pass reads it, as it reads
// the key Majority made for this same frame.
void BackgroundKey::Follow(const ScreenQuad& quad, const Inputs& in, bool whole) {
  if (!whole) {
    FullscreenPass pass(&cut_, cutProgram_);
    pass.BindTexture(0, "difference", in.scratch[1]->TextureId());
    pass.Draw(quad);
  }
  // The new plate goes into the other target because the old one is sampled in the same draw.
  FullscreenPass pass(&plate_[1 - plateIndex_], learnProgram_);
  pass.BindTexture(0, "current", in.scratch[1]->TextureId());
  pass.BindTexture(1, "keyTex", key_.TextureId());
  pass.BindTexture(2, "plateTex", plate_[plateIndex_].TextureId());
  pass.BindTexture(3, "cutTex", cut_.TextureId());
  learnProgram_.Set("learn", whole ? 1.0f : 0.0f);
  learnProgram_.Set("emptyRate", TickRate(kEmptySeconds));
  learnProgram_.Set("subjectRate", TickRate(kSubjectSeconds));
  learnProgram_.Set("ghostRate", TickRate(kGhostSeconds));
  learnProgram_.Set("lumaKey", in.key.level);
  pass.Draw(quad);
  // Only now does Plate() name the new plate, which the next Difference compares against.
  plateIndex_ = 1 - plateIndex_;
}

// RGBA32F takes 16 bytes a texel and R16F 2. A 320x180 field comes to 1843200 for the plates,
// 115200 for the key and 2 for the count. The scratch targets belong to the caller and are left
// out.
size_t BackgroundKey::Bytes() const {
  return TargetBytes(plate_[0], 16) + TargetBytes(plate_[1], 16) + TargetBytes(key_, 2) +
         TargetBytes(cut_, 2);
}

void BackgroundKey::Release() {
  differenceProgram_.FreeGLResources();
  boxProgram_.FreeGLResources();
  cutProgram_.FreeGLResources();
  learnProgram_.FreeGLResources();
  for (RenderTarget& t : plate_) t.Release();
  key_.Release();
  cut_.Release();
  plateIndex_ = 0;
  // A zero size makes the next Run with a real field size build everything again, and clearing
  // failed_ forgets an earlier refusal.
  width_ = height_ = 0;
  fresh_ = true;
  failed_ = false;
  sinceTick_ = 0.0f;
}
