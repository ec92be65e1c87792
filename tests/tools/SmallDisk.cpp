/*
 * Gives tests a place where writes run out of room, in one of two ways chosen once by the
 * constructor: a small tmpfs, or a number that serves as a file size limit. The other methods
 * branch on that choice. LeaveRoom sets how much may still be written, and must come before Limit
 * or a FileSizeLimit is made, since both take the limit as it stands then.
 */
#include "SmallDisk.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace noxtools {

SmallDisk::SmallDisk(const std::string& folder, size_t bytes) : path_(folder) {
  ::mkdir(folder.c_str(), 0777);
  const char* way = std::getenv("NOX_TEST_SMALL_DISK");
  const std::string options = "size=" + std::to_string(bytes);
  if ((way == nullptr || std::strcmp(way, "limit") != 0) &&
      ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
    return;
  }
  // A write past the limit raises SIGXFSZ, which ends the program unless ignored; the
  // programs started from here inherit that it is.
  ::signal(SIGXFSZ, SIG_IGN);
  limit_ = bytes;
}

SmallDisk::~SmallDisk() {
  // Detached, so that a file a child left open never keeps the mount.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

size_t SmallDisk::room() const {
  if (!mounted_) return limit_;
  struct statvfs st {};
  if (::statvfs(path_.c_str(), &st) != 0) return 0;
  return size_t(st.f_bavail) * size_t(st.f_frsize);
}

void SmallDisk::LeaveRoom(size_t room) {
  if (!mounted_) {
    limit_ = room;
    return;
  }
  // The old filler goes first, so that the free space is measured without it. With 2097152 bytes
  // free and 4096 to leave, the loop writes 2093056 bytes: 31 full blocks of 65536 and one of
  // 61440.
  const std::string filler = *this / kFiller;
  ::unlink(filler.c_str());
  const size_t free = this->room();
  if (free <= room) return;
  FILE* file = std::fopen(filler.c_str(), "wb");
  if (file == nullptr) return;
  static const char zeros[64 << 10] = {};
  for (size_t left = free - room; left > 0;) {
    const size_t n = left < sizeof zeros ? left : sizeof zeros;
    if (std::fwrite(zeros, 1, n, file) != n) break;
    left -= n;
  }
  std::fclose(file);
}

std::string SmallDisk::reason() const { return std::strerror(mounted_ ? ENOSPC : EFBIG); }

std::vector<std::string> SmallDisk::Limit() const {
  if (mounted_) return {};
  return {"/usr/bin/prlimit", "--fsize=" + std::to_string(limit_), "--"};
}

std::vector<std::string> SmallDisk::OwnFiles() const {
  if (mounted_) return {kFiller};
  return {};
}

FileSizeLimit::FileSizeLimit(const SmallDisk& disk) {
  if (disk.mounted()) return;
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  before_ = limit.rlim_cur;
  // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
  // limit, which is what lets the destructor restore it.
  limit.rlim_cur = rlim_t(disk.room());
  set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  if (!set_) return;
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = rlim_t(before_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace noxtools
