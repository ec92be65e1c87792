// The frame loop of a render: the source's frames one by one, each made into the
// plug-in's input and handed with its host time to a step that draws it and passes
// the picture on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "FrameSource.h"
#include "InputFeed.h"
#include "StageTimes.h"

namespace noxrender {

struct LoopFrame {
  int64_t index = 0;
  int64_t timestamp = 0;  // in the loop's time base
  double seconds = 0.0;   // host time
  const hostkit::InputTexture* input = nullptr;
};

// --fps as an exact fraction: 30000/1001 for 29.97, 60/1 for 60.
Rational RationalFor(double fps);

class FrameLoop {
 public:
  // Host time: a timed source's own timestamps when `clipTime` is set, else frame
  // numbers in `timeBase` (one frame at the chosen rate).
  FrameLoop(FrameSource& source, Size size, Rational timeBase, bool clipTime);

  using FirstFrame = std::function<void(const Image& frame)>;
  using Step = std::function<void(const LoopFrame& frame)>;
  // `first` sees the first frame as the source gave it; `step` draws every frame.
  // Answers the frames run. Throws ToolError when the source is empty or a signal
  // asks to stop; `stages` (may be null) gets the decode, conversion and upload time.
  int64_t Run(const FirstFrame& first, const Step& step, StageTimes* stages);

  // Pixels of a premultiplied source whose colour was above alpha, clamped.
  size_t clampedInputPixels() const { return clamped_; }
  InputFeed& feed() { return feed_; }

 private:
  FrameSource& source_;
  Size size_;
  Rational timeBase_;
  bool clipTime_;
  InputFeed feed_;
  size_t clamped_ = 0;
};

}  // namespace noxrender
