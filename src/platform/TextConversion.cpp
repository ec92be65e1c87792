/*
 * Converts text in two calls, one to measure and one to fill, trying strict UTF-8 before the ANSI
 * code page.
 */
#include "platform/TextConversion.h"

#if defined(_WIN32)
#include <windows.h>

#include <climits>

namespace platform {

std::wstring Utf8ToWide(const std::string& text) {
  // The Windows call takes an int length and treats zero as an error, so both cases end here.
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return {};
  const int length = static_cast<int>(text.size());
  UINT codePage = CP_UTF8;
  // Without this flag bad bytes would be replaced silently and the fallback would never run.
  DWORD flags = MB_ERR_INVALID_CHARS;
  int count = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (count <= 0) {
    codePage = CP_ACP;
    flags = 0;
    count = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (count <= 0) return {};
  }
  std::wstring wide(static_cast<size_t>(count), L'\0');
  const int written = MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), count);
  if (written <= 0) return {};
  wide.resize(static_cast<size_t>(written));
  return wide;
}

}  // namespace platform
#endif
