/*
 * Forwards each question to the platform layer, converting only the monotonic clock from
 * nanoseconds to seconds, and chooses which environment object answers: callers fetch it through
 * CurrentPerfEnvironment, so a replacement takes effect from the next fetch.
 */
#include "diagnostics/PerfEnvironment.h"

#include "platform/Clock.h"
#include "platform/DocumentsFolder.h"
#include "platform/Environment.h"
#include "platform/FileStatus.h"

namespace {

// Whoever installs an object must keep it alive until another call replaces or clears it.
const PerfEnvironment* gInstalled = nullptr;

const PerfEnvironment& PlatformEnvironment() {
  static const PerfEnvironment platformEnvironment;
  return platformEnvironment;
}

}  // namespace

double PerfEnvironment::MonotonicSeconds() const {
  return static_cast<double>(platform::MonotonicNanoseconds()) / 1e9;
}

int64_t PerfEnvironment::WallClockNanoseconds() const { return platform::WallClockNanoseconds(); }

std::optional<std::string> PerfEnvironment::Variable(const char* name) const {
  return platform::GetEnvironment(name);
}

std::string PerfEnvironment::DocumentsFolder() const { return platform::UserDocumentsFolder(); }

bool PerfEnvironment::PathExists(const std::string& utf8Path) const {
  return platform::PathExists(utf8Path);
}

const PerfEnvironment& CurrentPerfEnvironment() {
  return gInstalled ? *gInstalled : PlatformEnvironment();
}

void SetPerfEnvironment(const PerfEnvironment* environment) { gInstalled = environment; }
