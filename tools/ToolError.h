// The one way the reference host reports a failure: a message for the user and the
// exit code it ends with. Thrown anywhere below Run and turned into a single line
// "nox-render: ..." there.
#pragma once

#include <stdexcept>
#include <string>

namespace noxrender {

// Exit codes: 0 success, 1 the render failed, 2 the command line was wrong,
// 130 interrupted by a signal.
enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitInterrupted = 130 };

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, int exitCode = kExitFailure)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// A mistake on the command line (exit code 2).
inline ToolError UsageError(const std::string& message) { return ToolError(message, kExitUsage); }

}  // namespace noxrender
