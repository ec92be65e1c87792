// Frames into a video file, with the clip's sound carried beside them and ended with
// the last frame.
#pragma once

#include <optional>
#include <string>

#include "AudioCarrier.h"
#include "FrameSink.h"
#include "VideoWriter.h"

namespace noxrender {

class VideoSource;

class VideoFileSink : public FrameSink {
 public:
  // `clip`: the video file the frames come from, whose sound is carried; null for
  // other sources. Says once on standard error when the sound cannot be carried.
  VideoFileSink(const std::string& path, VideoFormat format, const VideoSettings& settings,
                VideoSource* clip);
  void Take(const RenderedFrame& frame) override;
  void Finish(double end) override;
  std::string Where() const override { return writer_.path(); }

 private:
  VideoWriter writer_;
  std::optional<AudioCarrier> audio_;
};

}  // namespace noxrender
