/*
 * Counts ignored messages and thins out their lines: 1 to 8 give text, 9 nothing, then 10, 100,
 * 1000 a count.
 */
#include "MessageLimiter.h"

namespace noxlive {

std::string MessageLimiter::Next(const std::string& line) {
  ++count_;
  if (count_ < kSaidInFull) return line;
  if (count_ == kSaidInFull) {
    return line + " (further ignored messages are counted, not shown)";
  }
  if (count_ == nextCount_) {
    nextCount_ *= 10;
    return std::to_string(count_) + " messages ignored so far";
  }
  return {};
}

}  // namespace noxlive
