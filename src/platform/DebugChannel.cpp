/*
 * Passes text to the Windows debug output, skipping null; elsewhere it does nothing.
 */
#include "platform/DebugChannel.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {

void WriteDebugChannel(const char* text) {
#if defined(_WIN32)
  if (text) OutputDebugStringA(text);
#else
  (void)text;
#endif
}

}  // namespace platform
