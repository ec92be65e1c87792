#pragma once

#include <string>
#include <utility>

// When the driver refuses the targets a feature needs (out of memory, a size above its
// limit), the frame is drawn without that feature. Asking again at every frame would
// repeat a costly refusal at frame rate, so this remembers the refused size and lets the
// feature ask again only at another size or after kRetrySeconds of show time. The first
// refusal says so in one diagnostic line; a success makes the next refusal say so again.
class AllocationRetry {
 public:
  static constexpr double kRetrySeconds = 5.0;

  explicit AllocationRetry(std::string feature) : feature_(std::move(feature)) {}

  // Whether to ask for `width` x `height` now, at show time `now` in seconds.
  bool MayTry(int width, int height, double now) const;
  // What the asking gave.
  void Record(bool made, int width, int height, double now);
  // A new instance of the feature (set-up again): forget earlier refusals.
  void Reset();

  bool Refused() const { return refused_; }

 private:
  std::string feature_;
  bool refused_ = false;
  bool said_ = false;
  int width_ = 0;
  int height_ = 0;
  double at_ = 0.0;
};
