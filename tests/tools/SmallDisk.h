// A file system of its own, a few megabytes large, for writes that run out of room:
// a tmpfs mounted on a folder the test names, unmounted when the object goes. Only a
// user allowed to mount gets one (root, as the tests run on CI); elsewhere mounted()
// is false and why() says what the system answered.
#pragma once

#include <cstddef>
#include <string>

namespace noxtools {

class SmallDisk {
 public:
  // Creates `folder` and mounts `bytes` of tmpfs on it.
  explicit SmallDisk(const std::string& folder, size_t bytes = size_t(2) << 20);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Fills the file system with a file of its own, kFiller, until `room` bytes are
  // left (in whole pages, as tmpfs counts; 0 leaves nothing).
  void LeaveRoom(size_t room);
  size_t room() const;

  static constexpr const char* kFiller = "filler";

 private:
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace noxtools
