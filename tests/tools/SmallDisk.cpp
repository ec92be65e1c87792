#include "SmallDisk.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace noxtools {

SmallDisk::SmallDisk(const std::string& folder, size_t bytes) : path_(folder) {
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    why_ = "cannot create " + folder + ": " + std::strerror(errno);
    return;
  }
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = "cannot mount a tmpfs on " + folder + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // Detached, so that a file a child left open never keeps the mount.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  ::rmdir(path_.c_str());
}

size_t SmallDisk::room() const {
  struct statvfs st {};
  if (::statvfs(path_.c_str(), &st) != 0) return 0;
  return size_t(st.f_bavail) * size_t(st.f_frsize);
}

void SmallDisk::LeaveRoom(size_t room) {
  const std::string filler = *this / kFiller;
  ::unlink(filler.c_str());
  const size_t free = this->room();
  if (free <= room) return;
  FILE* file = std::fopen(filler.c_str(), "wb");
  if (file == nullptr) return;
  const std::vector<char> zeros(size_t(64) << 10, 0);
  for (size_t left = free - room; left > 0;) {
    const size_t n = left < zeros.size() ? left : zeros.size();
    if (std::fwrite(zeros.data(), 1, n, file) != n) break;
    left -= n;
  }
  std::fclose(file);
}

}  // namespace noxtools
