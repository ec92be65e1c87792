/*
 * Pulls frames from a source, converts and uploads each, and calls the step with the texture and
 * its host time before reading the next.
 */
#include "FrameLoop.h"

#include <utility>

#include "ToolConsole.h"
#include "ToolError.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace noxrender {
namespace {

// Polled between frames, so a step under way is finished first.
void StopWhenAsked() {
  if (InterruptRequested()) throw ToolError("interrupted", kExitInterrupted);
}

}  // namespace

Rational RationalFor(double fps) {
  const AVRational r = av_d2q(fps, 1000000);
  return Rational{r.num, r.den};
}

FrameLoop::FrameLoop(FrameSource& source, Size size, Rational timeBase, bool clipTime)
    : source_(source), size_(size), timeBase_(timeBase), clipTime_(clipTime && source.timed()) {}

int64_t FrameLoop::Run(const FirstFrame& first, const Step& step, StageTimes* stages) {
  auto lap = [stages](Stage stage) {
    if (stages) stages->Lap(stage);
  };
  // Started right before the first read, so earlier set-up is not charged to decoding.
  if (stages) stages->Start();
  Image frame;
  int64_t frames = 0;
  for (; source_.Next(&frame); ++frames) {
    lap(Stage::kDecode);
    StopWhenAsked();
    // Must come before the conversion, which moves the frame's contents away.
    if (frames == 0 && first) first(frame);
    const Image picture = HostPicture(std::move(frame), source_.premultiplied(), size_, &clamped_);
    lap(Stage::kConvert);
    feed_.Upload(picture);
    lap(Stage::kUpload);
    LoopFrame loopFrame;
    loopFrame.index = frames;
    // Without clip time, frame 48 in a time base of 1/24 is at 2 s.
    loopFrame.timestamp = clipTime_ ? source_.timestamp() : frames;
    loopFrame.seconds = double(loopFrame.timestamp) * timeBase_.value();
    loopFrame.input = feed_.texture();
    // Time the step does not lap itself falls to kDecode at the next lap.
    step(loopFrame);
  }
  if (frames == 0) throw ToolError("no frames to render: " + source_.describe() + " is empty");
  // Catches a signal that came during the last step, so that run is not reported as complete.
  StopWhenAsked();
  return frames;
}

}  // namespace noxrender
