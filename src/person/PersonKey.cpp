#include "person/PersonKey.h"

#include "EmbeddedGlsl.h"
#include "pipeline/ComposedShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"

namespace person {

bool PersonKey::Make(const Inputs& in) {
  if (!tracker_.Created()) {
    std::string error;
    if (!tracker_.Create(error)) {
      reason_ = error;
      // Every refusal the tracker reports names the driver; anything else is a program
      // or the model, which no later frame changes.
      failed_ = error.find("refused") == std::string::npos;
      return false;
    }
    pictureSize_[0] = pictureSize_[1] = 0;
  }
  if (!edgeProgram_.Ready() &&
      !edgeProgram_.Compile(
          glsl::pipeline_passthrough_vert,
          ComposedFragment(glsl::shaders_valid_colour, glsl::person_person_edge_frag).c_str())) {
    tracker_.Release();
    reason_ = "person mask: the edge program did not compile";
    failed_ = true;
    return false;
  }
  if (!key_.Created() || int(key_.Width()) != in.fieldWidth ||
      int(key_.Height()) != in.fieldHeight) {
    if (!RecreateFieldTarget(raw_, in.fieldWidth, in.fieldHeight, GL_R16F, GL_NEAREST) ||
        !RecreateFieldTarget(key_, in.fieldWidth, in.fieldHeight, GL_R16F, GL_NEAREST)) {
      // Nothing half-made is held while the frames go on without it.
      tracker_.Release();
      raw_.Release();
      key_.Release();
      reason_ = "person mask: the driver refused the field target";
      return false;
    }
  }
  return true;
}

PersonKey::Outcome PersonKey::Run(const ScreenQuad& quad, const Inputs& in, bool mayAllocate,
                                  const PersonTracker::StageHook& afterStage) {
  if (failed_) return Outcome::kFailed;
  const bool made = tracker_.Created() && key_.Created() && int(key_.Width()) == in.fieldWidth &&
                    int(key_.Height()) == in.fieldHeight;
  if (!made && (!mayAllocate || !Make(in))) return failed_ ? Outcome::kFailed : Outcome::kRefused;
  // Another picture size makes the followed square meaningless: look for the person
  // afresh, the whole picture first.
  if (in.pictureWidth != pictureSize_[0] || in.pictureHeight != pictureSize_[1]) {
    tracker_.Reset();
    pictureSize_[0] = in.pictureWidth;
    pictureSize_[1] = in.pictureHeight;
  }
  tracker_.Frame(in.inputTexture, in.pictureWidth, in.pictureHeight, raw_, in.maxUV, afterStage);
  {
    FullscreenPass pass(&key_, edgeProgram_);
    pass.BindTexture(0, "uRaw", raw_.TextureId());
    pass.BindTexture(1, "uPicture", in.inputTexture);
    edgeProgram_.Set("uMaxUV", in.maxUV[0], in.maxUV[1]);
    edgeProgram_.Set("uFieldTexel", 1.0f / float(in.fieldWidth), 1.0f / float(in.fieldHeight));
    edgeProgram_.Set("uColourSpread", kColourSpread);
    pass.Draw(quad);
  }
  if (afterStage) afterStage("edge");
  return Outcome::kKeyed;
}

uint64_t PersonKey::Bytes() const {
  return (tracker_.Created() ? tracker_.GpuBytes() : 0) +
         (raw_.Created() ? uint64_t(raw_.Width()) * raw_.Height() * 2 : 0) +
         (key_.Created() ? uint64_t(key_.Width()) * key_.Height() * 2 : 0);
}

void PersonKey::Release() {
  tracker_.Release();
  raw_.Release();
  key_.Release();
  edgeProgram_.FreeGLResources();
  pictureSize_[0] = pictureSize_[1] = 0;
  // A new GL set-up may have what this one lacked.
  failed_ = false;
  reason_.clear();
}

}  // namespace person
