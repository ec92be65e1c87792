// Lines about ignored messages on standard error, limited by count, so that a flood
// from a misconfigured controller cannot fill the terminal: the first few are said
// in full, then only a running count at each power of ten.
#pragma once

#include <cstdint>
#include <string>

namespace noxlive {

class MessageLimiter {
 public:
  static constexpr int64_t kSaidInFull = 8;

  // `line` for the given ignored message: answers what to print (one line, without
  // the newline), or empty when this one is only counted.
  std::string Next(const std::string& line);
  int64_t count() const { return count_; }

 private:
  int64_t count_ = 0;
  int64_t nextCount_ = 10;
};

}  // namespace noxlive
