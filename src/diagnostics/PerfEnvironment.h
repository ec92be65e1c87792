#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the performance log asks of the operating system, gathered in one place so a
// test can stand in for the clocks, the environment and the file system instead of
// waiting seconds or changing the real process environment. The defaults are the
// platform layer's.
class PerfEnvironment {
 public:
  virtual ~PerfEnvironment() = default;

  // Seconds from an arbitrary start; never goes backwards.
  virtual double MonotonicSeconds() const;
  // Nanoseconds since the Unix epoch; only used for the time stamp of a log line.
  virtual int64_t WallClockNanoseconds() const;
  // An environment variable; an existing but empty variable gives "".
  virtual std::optional<std::string> Variable(const char* name) const;
  // The user's documents folder (UTF-8, no trailing separator); empty when unknown.
  virtual std::string DocumentsFolder() const;
  // Whether a file or folder exists at the UTF-8 path.
  virtual bool PathExists(const std::string& utf8Path) const;
};

// The environment in use: the one last installed, or the platform's.
const PerfEnvironment& CurrentPerfEnvironment();

// Installs a replacement (kept by pointer, not owned); null goes back to the platform's.
void SetPerfEnvironment(const PerfEnvironment* environment);
