#include "person/PersonKey.h"

#include "pipeline/FieldTargets.h"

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
  if (!key_.Created() || int(key_.Width()) != in.fieldWidth ||
      int(key_.Height()) != in.fieldHeight) {
    if (!RecreateFieldTarget(key_, in.fieldWidth, in.fieldHeight, GL_R16F, GL_NEAREST)) {
      // Nothing half-made is held while the frames go on without it.
      tracker_.Release();
      key_.Release();
      reason_ = "person mask: the driver refused the field target";
      return false;
    }
  }
  return true;
}

PersonKey::Outcome PersonKey::Run(const Inputs& in, bool mayAllocate,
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
  tracker_.Frame(in.inputTexture, in.pictureWidth, in.pictureHeight, key_, in.maxUV, afterStage);
  return Outcome::kKeyed;
}

uint64_t PersonKey::Bytes() const {
  return (tracker_.Created() ? tracker_.GpuBytes() : 0) +
         (key_.Created() ? uint64_t(key_.Width()) * key_.Height() * 2 : 0);
}

void PersonKey::Release() {
  tracker_.Release();
  key_.Release();
  pictureSize_[0] = pictureSize_[1] = 0;
  // A new GL set-up may have what this one lacked.
  failed_ = false;
  reason_.clear();
}

}  // namespace person
