/*
 * Writes the text and a newline to two sinks, flushing standard output before it returns.
 */
#include "base/gl/LogDiagnostic.h"

#include <cstdio>

#include "platform/DebugChannel.h"

void LogDiagnostic(const std::string& text) {
  platform::WriteDebugChannel(text.c_str());
  platform::WriteDebugChannel("\n");
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
