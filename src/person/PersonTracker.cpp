/*
 * Runs four stages a frame, in which the crop state is the only thing carried from one frame to
 * the next. The state lives in a pair of one-texel targets: the crop and mask passes read the
 * current one, the follow pass reads it too and writes the other, and the index flips at the very
 * end. Create and Reset only raise a flag; the first candidate is written by the next Frame,
 * because it depends on the picture's size.
 */
#include "person/PersonTracker.h"

#include <algorithm>

#include "EmbeddedGlsl.h"
#include "person/PresenceGate.h"
#include "pipeline/ComposedShader.h"
#include "pipeline/FullscreenPass.h"

namespace person {

bool PersonTracker::Create(std::string& error) {
  Release();
  const char* vertex = glsl::pipeline_passthrough_vert;
  // Every program gets the guard: only the crop pass reads the host's picture, but one
  // composition keeps the three alike.
  const auto compile = [&](ShaderProgram& p, const char* body) {
    return p.Compile(
        vertex,
        ComposedFragment(glsl::shaders_valid_colour, glsl::person_person_crop, body).c_str());
  };
  const auto fail = [&](const char* why) {
    Release();
    error = why;
    return false;
  };
  if (!compile(cropProgram_, glsl::person_person_crop_frag) ||
      !compile(followProgram_, glsl::person_person_follow_frag) ||
      !compile(maskProgram_, glsl::person_person_mask_frag))
    return fail("person tracker: a program did not compile");
  if (!quad_.Initialise()) return fail("person tracker: no quad");
  // The crop is the 256x256 the network reads. The state holds pixel positions and a negative
  // marker, which needs a float format.
  if (!crop_.Create(256, 256, GL_RGBA8, GL_NEAREST) ||
      !state_[0].Create(1, 1, GL_RGBA32F, GL_NEAREST) ||
      !state_[1].Create(1, 1, GL_RGBA32F, GL_NEAREST))
    return fail("person tracker: the driver refused a target");
  // Made last because Created() asks only the network: when it says yes, the programs, quad and
  // targets above exist as well.
  if (!network_.Create(error)) {
    const std::string why = error;
    Release();
    error = why;
    return false;
  }
  restart_ = true;
  return true;
}

void PersonTracker::Release() {
  network_.Release();
  crop_.Release();
  for (RenderTarget& t : state_) t.Release();
  quad_.Release();
  cropProgram_.FreeGLResources();
  followProgram_.FreeGLResources();
  maskProgram_.FreeGLResources();
  current_ = 0;
}

void PersonTracker::WriteFirstCandidate(int sourceWidth, int sourceHeight) {
  // The first frame looks at candidate 0, the whole picture (as the follow pass makes
  // it), and says so in .w, so the follow pass moves on to candidate 1 if it finds no one.
  ffglex::ScopedFramebufferBinding bind(state_[current_].FramebufferId());
  // For a 1920x1080 picture this is centre (960, 540), side 2112 and -1 in .w: a square a tenth
  // larger than the longer side. The clear writes the values without a program, but it obeys the
  // scissor box and colour mask in force.
  const float before[4] = {0.5f * float(sourceWidth), 0.5f * float(sourceHeight),
                           1.1f * float(std::max(sourceWidth, sourceHeight)), -1.0f};
  glClearBufferfv(GL_COLOR, 0, before);
}

void PersonTracker::Frame(GLuint source, int sourceWidth, int sourceHeight,
                          const RenderTarget& mask, const float maxUV[2],
                          const StageHook& afterStage) {
  const auto after = [&](const char* stage) {
    if (afterStage) afterStage(stage);
  };
  // Leaves a pending restart in place, so a Reset followed by an empty picture still takes effect
  // on the next usable frame.
  if (!Created() || sourceWidth <= 0 || sourceHeight <= 0) return;
  if (restart_) {
    WriteFirstCandidate(sourceWidth, sourceHeight);
    restart_ = false;
  }
  const float size[2] = {float(sourceWidth), float(sourceHeight)};
  // Held for the whole frame: the mask has to be mapped back through the same crop the network
  // saw.
  const GLuint used = state_[current_].TextureId();
  {
    FullscreenPass pass(&crop_, cropProgram_);
    pass.BindTexture(0, "uSource", source);
    pass.BindTexture(1, "uCropState", used);
    cropProgram_.Set("uSourceSize", size[0], size[1]);
    // Without maxUV the picture is taken to fill its texture.
    cropProgram_.Set("uMaxUV", maxUV ? maxUV[0] : 1.0f, maxUV ? maxUV[1] : 1.0f);
    pass.Draw(quad_);
  }
  after("crop");
  network_.Run(crop_.TextureId());
  after("network");
  {
    FullscreenPass pass(&mask, maskProgram_);
    pass.BindTexture(0, "uSegmentation", network_.SegmentationTexture());
    pass.BindTexture(1, "uPresence", network_.PresenceTexture());
    pass.BindTexture(2, "uCropState", used);
    maskProgram_.Set("uSourceSize", size[0], size[1]);
    // The mask target has its own size, which need not match the source, so both are sent.
    maskProgram_.Set("uFieldSize", float(mask.Width()), float(mask.Height()));
    // The same limits as in PresenceGate, where a presence of 0.45 lies halfway and gives about
    // 0.5.
    maskProgram_.Set("uGateClosed", kPresenceGateClosed);
    maskProgram_.Set("uGateOpen", kPresenceGateOpen);
    pass.Draw(quad_);
  }
  after("mask");
  {
    // Drawn into the other target, since a texture cannot be sampled while it is being rendered
    // to.
    FullscreenPass pass(&state_[1 - current_], followProgram_);
    pass.BindTexture(0, "uPresence", network_.PresenceTexture());
    pass.BindTexture(1, "uLandmarks", network_.LandmarksTexture());
    pass.BindTexture(2, "uCropState", used);
    followProgram_.Set("uSourceSize", size[0], size[1]);
    followProgram_.Set("uFindPresence", kFindPresence);
    followProgram_.Set("uFollowPresence", kFollowPresence);
    pass.Draw(quad_);
  }
  after("follow");
  // From here NextCropTexture() is the state just written and LastCropTexture() the one this frame
  // used.
  current_ = 1 - current_;
}

// The crop adds 262144 bytes and the two state texels 32. The weights count in full for each
// tracker, even where a context shares them.
uint64_t PersonTracker::GpuBytes() const {
  return network_.ActivationBytes() + network_.WeightBytes() + 256ull * 256 * 4 + 2ull * 16;
}

}  // namespace person
