// Pictures placed between bars before another sink takes them (--fit contain): the
// bars are transparent, so a format without alpha shows its background there.
#pragma once

#include <memory>

#include "FrameSink.h"
#include "Options.h"

namespace noxrender {

class PaddedSink : public FrameSink {
 public:
  PaddedSink(std::unique_ptr<FrameSink> inner, Size size, uint32_t x, uint32_t y)
      : inner_(std::move(inner)), size_(size), x_(x), y_(y) {}
  void Take(const RenderedFrame& frame) override;
  void Finish(double end) override { inner_->Finish(end); }
  std::string Where() const override { return inner_->Where(); }

 private:
  std::unique_ptr<FrameSink> inner_;
  Size size_;
  uint32_t x_, y_;
};

}  // namespace noxrender
