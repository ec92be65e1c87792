// Frames as raw RGBA on standard output, for a program reading the pipe.
#pragma once

#include "FrameSink.h"

namespace noxrender {

class RawOutSink : public FrameSink {
 public:
  // `premultiplied`: send the colour as rendered instead of straight.
  explicit RawOutSink(bool premultiplied) : premultiplied_(premultiplied) {}
  void Take(const RenderedFrame& frame) override;
  void Finish(double) override {}
  std::string Where() const override { return "standard output"; }

 private:
  bool premultiplied_;
};

}  // namespace noxrender
