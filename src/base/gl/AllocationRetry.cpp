#include "base/gl/AllocationRetry.h"

#include <cmath>

#include "base/gl/LogDiagnostic.h"

bool AllocationRetry::MayTry(int width, int height, double now) const {
  if (!refused_ || width != width_ || height != height_) return true;
  // Show time may jump either way (a clip looping, a host seeking); any move of the
  // full interval counts, and a time that is not a number never blocks for ever.
  return !(std::fabs(now - at_) < kRetrySeconds);
}

void AllocationRetry::Record(bool made, int width, int height, double now) {
  if (made) {
    refused_ = false;
    said_ = false;
    return;
  }
  refused_ = true;
  width_ = width;
  height_ = height;
  at_ = now;
  if (said_) return;
  said_ = true;
  LogDiagnostic("Nox Tessel: the graphics driver refused the memory for " + feature_ + " at " +
                std::to_string(width) + " x " + std::to_string(height) +
                "; frames go on without it, and it is tried again after a resize or " +
                std::to_string(int(kRetrySeconds)) + " s");
}

void AllocationRetry::Reset() {
  refused_ = false;
  said_ = false;
}
