/*
 * Tests a path by asking for its status; any failure, even a folder that may not be searched,
 * reads as absent.
 */
#include "platform/FileStatus.h"

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include "platform/TextConversion.h"
#endif

namespace platform {

bool PathExists(const std::string& utf8Path) {
#if defined(_WIN32)
  struct _stat64 info;
  return _wstat64(Utf8ToWide(utf8Path).c_str(), &info) == 0;
#else
  struct stat info;
  return stat(utf8Path.c_str(), &info) == 0;
#endif
}

}  // namespace platform
