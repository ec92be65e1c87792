/*
 * Pictures and sound go into one writer: Take writes a picture, then lets the sound catch up to
 * that frame's time. Finish ends the sound first, because the writer accepts no packets once
 * finished.
 */
#include "VideoFileSink.h"

#include <cstdio>

#include "ToolConsole.h"
#include "ToolError.h"
#include "VideoSource.h"

namespace noxrender {

VideoFileSink::VideoFileSink(const std::string& path, VideoFormat format,
                             const VideoSettings& settings, VideoSource* clip)
    : writer_(path, format, settings) {
  if (!writer_.audioNote().empty()) {
    std::fprintf(stderr, "nox-render: warning: %s\n", writer_.audioNote().c_str());
  }
  if (clip) audio_.emplace(clip, &writer_);
}

void VideoFileSink::Take(const RenderedFrame& frame) {
  writer_.Write(Straight(*frame.picture), frame.timestamp);
  if (!audio_) return;
  if (frame.index == 0) audio_->StartAt(frame.outputStart);
  audio_->CarryUntil(frame.seconds);
}

void VideoFileSink::Finish(double end) {
  // Sound up to the end of the last frame shown, no further.
  if (audio_) audio_->FinishAt(end);
  // Throwing before writer_.Finish() means no rename, and the writer's destructor deletes the
  // working file.
  if (InterruptRequested()) throw ToolError("interrupted", kExitInterrupted);
  writer_.Finish();
}

}  // namespace noxrender
