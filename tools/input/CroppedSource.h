// The same rectangle of every frame of another source (--fit cover's centre).
#pragma once

#include <memory>

#include "FrameSource.h"

namespace noxrender {

// Owns the wrapped source and reports the rectangle's size in place of the source's own. Timing,
// frame count and damage are passed through unchanged, because cropping neither drops nor delays a
// frame. The rectangle must lie inside every frame of the wrapped source, as Crop copies rows
// without checking bounds.
class CroppedSource : public FrameSource {
 public:
  CroppedSource(std::unique_ptr<FrameSource> inner, uint32_t x, uint32_t y, Size size)
      : inner_(std::move(inner)), x_(x), y_(y), size_(size) {}

  Size size() const override { return size_; }
  int64_t count() const override { return inner_->count(); }
  bool Next(Image* frame) override;
  bool premultiplied() const override { return inner_->premultiplied(); }
  std::string describe() const override { return inner_->describe(); }
  bool timed() const override { return inner_->timed(); }
  Rational timeBase() const override { return inner_->timeBase(); }
  Rational frameRate() const override { return inner_->frameRate(); }
  int64_t timestamp() const override { return inner_->timestamp(); }
  std::vector<std::string> inputs() const override { return inner_->inputs(); }
  std::string damage() const override { return inner_->damage(); }

  // The reference is valid only as long as this object. Frames taken through it are missing from
  // Next here.
  FrameSource& inner() { return *inner_; }

 private:
  std::unique_ptr<FrameSource> inner_;
  uint32_t x_, y_;
  Size size_;
};

}  // namespace noxrender
