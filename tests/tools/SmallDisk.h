// A disk that fills up, for writes that run out of room. Where the system lets the
// test mount (root, as the tests run on CI), a tmpfs of a few megabytes mounted on a
// folder the test names, unmounted when the object goes. Elsewhere the folder is a
// plain one and a full disk is a limit on the size of any file the program under test
// writes (RLIMIT_FSIZE, set by prlimit in front of it): the kernel refuses the write
// past it as it refuses one on a full disk, with another reason. NOX_TEST_SMALL_DISK=limit
// takes the second way even where mounting is allowed, to try it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace noxtools {

class SmallDisk {
 public:
  // Creates `folder` and mounts `bytes` of tmpfs on it where allowed.
  explicit SmallDisk(const std::string& folder, size_t bytes = size_t(2) << 20);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // True for the tmpfs; false for the limit on file sizes.
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Leaves `room` bytes: on the tmpfs by a file of its own, kFiller, that takes the
  // rest (in whole pages, as tmpfs counts; 0 leaves nothing); else as the limit.
  void LeaveRoom(size_t room);
  size_t room() const;
  // The system's words for a write that found no room.
  std::string reason() const;
  // Goes in front of the program's command line: nothing on the tmpfs, else prlimit
  // with the limit.
  std::vector<std::string> Limit() const;
  // The files the disk holds of its own (the filler).
  std::vector<std::string> OwnFiles() const;

  static constexpr const char* kFiller = "filler";

 private:
  std::string path_;
  bool mounted_ = false;
  size_t limit_ = 0;
};

// The limit of a SmallDisk that is not mounted, on this process, for as long as the
// object lives (a test that writes through the tools' code in-process).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(const SmallDisk& disk);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool set_ = false;
  unsigned long long before_ = 0;
};

}  // namespace noxtools
