// Where rendered frames go: a video file, a folder of PNG files, standard output.
// A render hands every frame to each of its sinks in order, then finishes them.
#pragma once

#include <cstdint>
#include <string>

#include "Image.h"

namespace noxrender {

struct RenderedFrame {
  int64_t index = 0;      // 0 for the first frame rendered
  int64_t timestamp = 0;  // in the render's time base
  double seconds = 0.0;   // time of the frame in the output
  // Where the output's time 0 lies in the clip the frames come from, in seconds: not 0
  // for a part that starts later.
  double outputStart = 0.0;
  const Image* picture = nullptr;  // premultiplied RGBA, top row first
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void Take(const RenderedFrame& frame) = 0;
  // After the last frame: completes the output and moves it into place. `end` is
  // where the last frame's display ends, in seconds of host time.
  virtual void Finish(double end) = 0;
  // " -> PATH" and what lies there, for the closing line.
  virtual std::string Where() const = 0;
};

}  // namespace noxrender
