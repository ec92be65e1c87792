// Frames as raw RGBA on standard output, for a program reading the pipe.
#pragma once

#include "FrameSink.h"

namespace noxrender {

class RawOutSink : public FrameSink {
 public:
  // `premultiplied`: send the colour as rendered instead of straight.
  // Takes standard output for the frames alone: what else writes there from now on (the
  // plug-in's own diagnostic lines) goes to standard error, so no text lands among the
  // frames' bytes.
  explicit RawOutSink(bool premultiplied);
  void Take(const RenderedFrame& frame) override;
  void Finish(double) override {}
  std::string Where() const override { return "standard output"; }

 private:
  bool premultiplied_;
  int out_;  // standard output as it was given
};

}  // namespace noxrender
