/*
 * Compares an output path with the inputs and tells our own files from others in a folder.
 * ResolvedPath brings both sides to one absolute form, even for an output that does not exist yet,
 * and IsSameOrInside then compares them as text. CheckOutputSparesInput combines these with a hard
 * link test and throws at the first input in conflict. ForeignEntries supplies the names for its
 * message.
 */
#include "OutputGuard.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Png.h"
#include "ToolError.h"
#include "VideoWriter.h"

namespace noxrender {
namespace {

std::string CurrentFolder() {
  char buffer[PATH_MAX] = {};
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// A folder entry comes without a stated kind, so either the picture or the video marker will do.
// Symbolic links and folders are not regular files and count as foreign.
bool IsOurFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return PngHasRenderMarker(path) || VideoHasRenderMarker(path);
}

// Two names of one file: the same device and inode. Only files count; a folder has
// no second name.
bool IsHardLinkOf(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within one file system, so the device must match too.
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Suppose only "/data" exists: for "/data/new/a.png" the loop sets aside "a.png", then "new",
// resolves "/data" and appends the parts again in reverse order of removal.
std::string ResolvedPath(const std::string& path) {
  if (path.empty()) return "";
  std::string absolute = path[0] == '/' ? path : CurrentFolder() + "/" + path;
  // Split off trailing parts until the rest exists, resolve that, then re-append.
  std::vector<std::string> missing;
  std::string head = absolute;
  for (;;) {
    while (head.size() > 1 && head.back() == '/') head.pop_back();
    char buffer[PATH_MAX] = {};
    if (::realpath(head.c_str(), buffer) != nullptr) {
      std::string resolved = buffer;
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (*it == "." || it->empty()) continue;
        // The part before it does not exist, so there is no link to follow and dropping the last
        // name is enough: "/data/new/../x" ends as "/data/x". At the top level the result stays
        // "/".
        if (*it == "..") {
          const size_t slash = resolved.find_last_of('/');
          resolved = slash == 0 ? "/" : resolved.substr(0, slash);
          continue;
        }
        resolved += (resolved == "/" ? "" : "/") + *it;
      }
      return resolved;
    }
    const size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || head == "/") return "";
    missing.push_back(head.substr(slash + 1));
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) return false;
  if (inner == outer) return true;
  if (outer == "/") return true;
  // The slash test keeps "/data/clip2" from counting as inside "/data/clip".
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '/';
}

std::vector<std::string> ForeignEntries(const std::string& folder) {
  std::vector<std::string> foreign;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return foreign;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!IsOurFile(folder + "/" + name)) foreign.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order, so sorting keeps messages the same from run to run.
  std::sort(foreign.begin(), foreign.end());
  return foreign;
}

void CheckOutputSparesInput(const std::vector<std::string>& inputs, const std::string& out,
                            const std::string& tool, const std::string& option) {
  const std::string output = ResolvedPath(out);
  for (const std::string& input : inputs) {
    const std::string in = ResolvedPath(input);
    std::string relation;
    // Equality is tested first because IsSameOrInside is also true for equal paths and would
    // report "contains". Symbolic links are already resolved here; a hard link keeps its own path
    // and needs the inode test that follows.
    if (in == output) {
      relation = "is the input " + input;
    } else if (IsHardLinkOf(output, in)) {
      relation = "is the input " + input + " under another name (a hard link)";
    } else if (IsSameOrInside(in, output)) {
      relation = "contains the input " + input;
    } else if (IsSameOrInside(output, in)) {
      relation = "lies inside the input " + input;
    } else {
      continue;
    }
    std::string message = "output " + out + " " + relation + "; " + tool +
                          " never writes over its input, choose another " + option;
    struct stat st {};
    // Only an existing folder can hold other files, so the list is added to the message just in
    // that case.
    if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::vector<std::string> foreign = ForeignEntries(output);
      if (!foreign.empty()) message += " (it holds files of its own: " + Join(foreign) + ")";
    }
    throw ToolError(message, kExitUsage);
  }
}

}  // namespace noxrender
