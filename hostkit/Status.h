// Outcome of one host-side operation: either success or a readable reason, plus the
// raw plugMain answer when the operation was a plug-in call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace hostkit {

class Status {
 public:
  Status() = default;

  static Status Ok(uint64_t answer = 0) {
    Status s;
    s.answer_ = answer;
    return s;
  }
  static Status Error(std::string message, uint64_t answer = 0) {
    Status s;
    s.ok_ = false;
    s.message_ = std::move(message);
    s.answer_ = answer;
    return s;
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty on success.
  const std::string& message() const { return message_; }
  // What plugMain answered (0 when no call was made).
  uint64_t answer() const { return answer_; }

 private:
  bool ok_ = true;
  std::string message_;
  uint64_t answer_ = 0;
};

}  // namespace hostkit
