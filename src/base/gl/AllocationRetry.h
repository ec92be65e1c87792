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

  // Asks `make()` for the feature's targets at `width` x `height` unless a refusal of
  // that size is recent, and records the answer; true when they are there.
  // `refusal()`, asked after a failed `make()`, tells whether the failure was the
  // driver's: a program that does not build says so itself and waits for no retry.
  template <typename Make, typename IsRefusal>
  bool Attempt(int width, int height, double now, Make make, IsRefusal refusal) {
    if (!MayTry(width, height, now)) return false;
    const bool made = make();
    if (made || refusal()) Record(made, width, height, now);
    return made;
  }
  template <typename Make>
  bool Attempt(int width, int height, double now, Make make) {
    return Attempt(width, height, now, make, [] { return true; });
  }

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
