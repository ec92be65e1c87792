/*
 * Formats and redraws a progress line on stderr. Update may be called for every frame, since it
 * limits its own drawing; Clear removes the line and lets the next Update draw at once.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace noxrender {
namespace {

// "1:05" or "1:02:05".
std::string ClockText(double seconds) {
  const long long s = std::llround(std::max(0.0, seconds));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

void Progress::Update(int64_t done, double elapsed) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first and the final update are drawn whatever the interval, so the line can end on the
  // full count.
  if (done != total_ && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  drawn_ = true;
  const double fps = elapsed > 0.0 ? double(done) / elapsed : 0.0;
  char line[160];
  if (total_ > 0) {
    const int width = 30;
    // Rounded down: 45 of 120 frames fill 11 of 30 places and show 37%. The count must not exceed
    // the total, or the number of dashes below would go negative.
    const int filled = int(double(width) * double(done) / double(total_));
    std::string bar(size_t(filled), '#');
    bar.append(size_t(width - filled), '-');
    // Assumes the average rate so far holds: 75 frames left at 25 frames/s show "0:03".
    const double left = fps > 0.0 ? double(total_ - done) / fps : 0.0;
    std::snprintf(line, sizeof line, "\r[%s] %lld/%lld %3d%%  %.1f frames/s  %s left", bar.c_str(),
                  static_cast<long long>(done), static_cast<long long>(total_),
                  int(100.0 * double(done) / double(total_)), fps, ClockText(left).c_str());
  } else {
    std::snprintf(line, sizeof line, "\r%lld frames  %.1f frames/s", static_cast<long long>(done),
                  fps);
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
}

void Progress::Clear() {
  if (enabled_ && drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  drawn_ = false;
}

}  // namespace noxrender
