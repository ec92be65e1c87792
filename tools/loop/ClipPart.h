// Part of a clip: the frames between --start and --end (or for --duration), chosen by
// their timestamps, or by frame numbers for bounds given as "Nf".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FrameSource.h"
#include "Options.h"

namespace noxrender {

// Wraps a source and hands on only the frames of the part. Its timestamps count
// from the part's first frame, so an output file starts at zero; hostOffset() is
// where that frame lies in the clip, for a host time that keeps the clip's time.
// An untimed source is timed here at `fps`, so every part has times to choose by.
class ClipPart : public FrameSource {
 public:
  ClipPart(std::unique_ptr<FrameSource> inner, const Options& options);

  Size size() const override { return inner_->size(); }
  // Known ahead for frame bounds and untimed sources of known length; else -1.
  int64_t count() const override;
  bool Next(Image* frame) override;
  bool premultiplied() const override { return inner_->premultiplied(); }
  std::string describe() const override { return inner_->describe(); }
  bool timed() const override { return true; }
  Rational timeBase() const override { return timeBase_; }
  Rational frameRate() const override { return frameRate_; }
  int64_t timestamp() const override { return timestamp_ - firstTimestamp_; }
  std::vector<std::string> inputs() const override { return inner_->inputs(); }
  std::string damage() const override { return inner_->damage(); }

  FrameSource& inner() { return *inner_; }
  // Seconds from the clip's first frame to the part's first frame.
  double hostOffset() const { return double(firstTimestamp_) * timeBase_.value(); }
  // True when the clip ended before the part's end (or --frames) was reached.
  bool endedEarly() const { return endedEarly_; }

 private:
  bool Before(int64_t index, double seconds) const;
  bool Past(int64_t index, double seconds) const;
  bool ShortOfTheEnd() const;

  std::unique_ptr<FrameSource> inner_;
  ClipBound start_, end_, duration_;
  int64_t maxFrames_;
  double fps_;
  Rational timeBase_;
  Rational frameRate_;
  int64_t index_ = -1;  // of the inner source's last frame
  int64_t delivered_ = 0;
  int64_t timestamp_ = 0;
  int64_t firstTimestamp_ = 0;
  int64_t firstIndex_ = 0;
  int64_t lastTimestamp_ = 0;
  bool done_ = false;
  bool endedEarly_ = false;
};

// Whether the options choose a part at all.
bool ChoosesPart(const Options& options);

// The source the options ask for, cut to the part they choose (when they choose one).
std::unique_ptr<FrameSource> OpenClipPart(const Options& options);

// "2.5 s" or "30f", for messages.
std::string BoundText(const ClipBound& bound);

}  // namespace noxrender
