/*
 * Cuts a frame source down to a chosen range by reading it from its beginning and dropping what
 * lies before the start. Next drives everything: it numbers and times each inner frame, lets
 * Before discard it or Past end the part, and records the first delivered frame, from which
 * timestamps and durations are then measured. Once the part has ended, the inner source is not
 * read again. OpenClipPart puts this wrapper around a source only when a start, end or duration is
 * set.
 */
#include "ClipPart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "FrameLoop.h"
#include "ToolError.h"

namespace noxrender {
namespace {

// Timestamps are whole ticks; a bound in seconds that falls within a thousandth of a
// tick of a frame still takes that frame.
constexpr double kTickSlack = 1e-3;

}  // namespace

ClipPart::ClipPart(std::unique_ptr<FrameSource> inner, const Options& options)
    : inner_(std::move(inner)),
      start_(options.start),
      end_(options.end),
      duration_(options.duration),
      maxFrames_(options.frames),
      fps_(options.fps) {
  const Rational chosen = RationalFor(options.fps);
  // An untimed source gets one tick per frame, the inverse of the rate: 25 frames/s gives a time
  // base of 1/25.
  timeBase_ = inner_->timed() ? inner_->timeBase() : Rational{chosen.den, chosen.num};
  frameRate_ = inner_->frameRate().valid() ? inner_->frameRate() : chosen;
}

int64_t ClipPart::count() const {
  const int64_t total = inner_->count();
  if (total < 0) return -1;
  bool known = true;
  // The frame a bound falls on; a time is only known as a frame without timestamps.
  auto frameOf = [&](const ClipBound& b) -> int64_t {
    if (b.inFrames) return b.frames;
    if (inner_->timed()) known = false;
    // The first frame at or after the time: 1.5 s at 25 frames/s is 37.5, so frame 38. The small
    // subtraction keeps a product that rounding left just above a whole number from moving on a
    // frame.
    return int64_t(std::ceil(b.seconds * fps_ - 1e-9));
  };
  const int64_t first = start_.set ? frameOf(start_) : 0;
  int64_t last = total;
  if (end_.set) last = std::min(last, frameOf(end_));
  if (duration_.set) last = std::min(last, first + frameOf(duration_));
  if (maxFrames_ > 0) last = std::min(last, first + maxFrames_);
  // With 100 untimed frames at 25 frames/s, a start of 1 s and a duration of 2 s give frames 25 to
  // 74, a count of 50. A start beyond the end gives 0, not a negative count.
  return known ? std::max<int64_t>(0, last - first) : -1;
}

bool ClipPart::Before(int64_t index, double seconds) const {
  if (!start_.set) return false;
  if (start_.inFrames) return index < start_.frames;
  return seconds < start_.seconds - kTickSlack * timeBase_.value();
}

// Bounds are exclusive: an end of 30f delivers frame 29 last.
bool ClipPart::Past(int64_t index, double seconds) const {
  if (maxFrames_ > 0 && delivered_ >= maxFrames_) return true;
  if (end_.set) {
    if (end_.inFrames) return index >= end_.frames;
    return seconds >= end_.seconds - kTickSlack * timeBase_.value();
  }
  // Measured from the first frame delivered, not from the start asked for, so it has no meaning
  // until there is one. At 25 frames/s a start of 1.01 s begins with the frame at 1.04 s, and a
  // duration of 1 s stops before 2.04 s.
  if (duration_.set && delivered_ > 0) {
    if (duration_.inFrames) return index - firstIndex_ >= duration_.frames;
    const double first = double(firstTimestamp_) * timeBase_.value();
    return seconds - first >= duration_.seconds - kTickSlack * timeBase_.value();
  }
  return false;
}

// Asked only when the inner source has run out, while index_ and lastTimestamp_ still describe its
// last frame.
bool ClipPart::ShortOfTheEnd() const {
  if (maxFrames_ > 0 && delivered_ < maxFrames_) return true;
  if (delivered_ == 0) return true;
  const double slack = kTickSlack * timeBase_.value();
  // The clip's picture lasts to the end of its last frame.
  const double last = double(lastTimestamp_) * timeBase_.value() + 1.0 / frameRate_.value();
  if (end_.set) {
    return end_.inFrames ? index_ + 1 < end_.frames : last < end_.seconds - slack;
  }
  if (duration_.set) {
    const double first = double(firstTimestamp_) * timeBase_.value();
    return duration_.inFrames ? index_ - firstIndex_ + 1 < duration_.frames
                              : last - first < duration_.seconds - slack;
  }
  return false;
}

bool ClipPart::Next(Image* frame) {
  if (done_) return false;
  for (;;) {
    if (!inner_->Next(frame)) {
      // A source that gave no frame at all is not blamed on the start; it simply ends here.
      if (delivered_ == 0 && index_ >= 0 && start_.set) {
        throw UsageError("--start " + BoundText(start_) + " lies past the end of " +
                         inner_->describe() + " (" + std::to_string(index_ + 1) +
                         (index_ == 0 ? " frame)" : " frames)"));
      }
      done_ = true;
      endedEarly_ = ShortOfTheEnd();
      return false;
    }
    ++index_;
    const int64_t ticks = inner_->timed() ? inner_->timestamp() : index_;
    lastTimestamp_ = ticks;
    const double seconds = double(ticks) * timeBase_.value();
    if (Before(index_, seconds)) continue;
    if (Past(index_, seconds)) {
      // The part's own end was reached, so endedEarly_ stays false.
      done_ = true;
      return false;
    }
    if (delivered_ == 0) {
      // Set before the frame is handed out, since timestamp() subtracts it; the first delivered
      // frame is thus at 0.
      firstTimestamp_ = ticks;
      firstIndex_ = index_;
    }
    timestamp_ = ticks;
    ++delivered_;
    return true;
  }
}

bool ChoosesPart(const Options& options) {
  return options.start.set || options.end.set || options.duration.set;
}

std::unique_ptr<FrameSource> OpenClipPart(const Options& options) {
  if (!ChoosesPart(options)) return OpenFrameSource(options);
  // The part decides where reading stops; a still or the demo is made as long as the
  // part needs (they have no length of their own).
  Options whole = options;
  // The frame limit counts from the part's first frame, so ClipPart applies it instead.
  whole.frames = -1;
  std::unique_ptr<FrameSource> source = OpenFrameSource(whole);
  if (!source->timed()) {
    const double fps = options.fps;
    auto frameOf = [fps](const ClipBound& b) {
      return b.inFrames ? b.frames : int64_t(std::ceil(b.seconds * fps - 1e-9));
    };
    // Length needed from the source's own beginning: a start of 50f with 25 frames needs 75. It
    // stays -1 when only a start is given.
    int64_t needed = -1;
    if (options.end.set) {
      needed = frameOf(options.end);
    } else if (options.duration.set || options.frames > 0) {
      const int64_t first = options.start.set ? frameOf(options.start) : 0;
      // A quarter of the range leaves room to add the start without overflow.
      int64_t length = options.frames > 0 ? options.frames : INT64_MAX / 4;
      if (options.duration.set) length = std::min(length, frameOf(options.duration));
      needed = first + length;
    }
    if (needed > 0 && options.rawIn.valid() == false) {
      whole.frames = needed;
      // The longer source is opened before the assignment releases the first one.
      source = OpenFrameSource(whole);
    }
  }
  return std::make_unique<ClipPart>(std::move(source), options);
}

std::string BoundText(const ClipBound& bound) {
  if (bound.inFrames) return std::to_string(bound.frames) + "f";
  char text[32];
  std::snprintf(text, sizeof text, "%g s", bound.seconds);
  return text;
}

}  // namespace noxrender
