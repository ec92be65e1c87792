// Progress of a render on a terminal: one line redrawn in place, at most ten times a
// second, with the frames done, the rate and the time left when the total is known.
#pragma once

#include <chrono>
#include <cstdint>

namespace noxrender {

class Progress {
 public:
  Progress(bool enabled, int64_t total) : enabled_(enabled), total_(total) {}
  void Update(int64_t done, double elapsed);
  // Removes the line, so the closing message starts on a clean one.
  void Clear();

 private:
  bool enabled_;
  int64_t total_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace noxrender
