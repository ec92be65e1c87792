/*
 * Finds video device nodes by scanning a folder, pairs each with the name the kernel publishes for
 * it, and formats the result as text. Both folders are parameters, so the scan can run on any
 * directory tree that holds character devices.
 */
#include "CameraList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "FrameSource.h"

namespace noxrender {
namespace {

// At least one digit must follow the prefix: "video10" passes, while "video" and "video0a" do not.
bool IsVideoName(const std::string& name) {
  if (name.size() <= 5 || name.compare(0, 5, "video") != 0) return false;
  return std::all_of(name.begin() + 5, name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A file that cannot be read leaves the line empty, which the listing treats as a camera without a
// name.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

}  // namespace

std::vector<Camera> ListCameras(const std::string& devices, const std::string& names) {
  std::vector<std::string> found;
  // A folder that cannot be opened yields an empty list, not an error.
  if (DIR* dir = ::opendir(devices.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat st {};
      if (IsVideoName(name) && ::stat((devices + "/" + name).c_str(), &st) == 0 &&
          S_ISCHR(st.st_mode)) {
        found.push_back(name);
      }
    }
    ::closedir(dir);
  }
  // readdir promises no order; the natural comparison puts video2 before video10.
  std::sort(found.begin(), found.end(), NaturalLess);
  std::vector<Camera> cameras;
  for (const std::string& name : found) {
    cameras.push_back({devices + "/" + name, FirstLine(names + "/" + name + "/name")});
  }
  return cameras;
}

std::string CameraListText(const std::vector<Camera>& cameras) {
  if (cameras.empty()) return "no cameras: this machine has no V4L2 capture device (/dev/video*)\n";
  std::string text;
  for (const Camera& c : cameras) text += c.device + (c.name.empty() ? "" : "  " + c.name) + "\n";
  return text;
}

}  // namespace noxrender
