/*
 * Lists a folder, picks out hidden names that carry the id of a process no longer running, and
 * deletes those that bear the working mark. WorkingNamePid judges the name alone, ClearLeftovers
 * adds the tests of process, file type and mark, and ReportLeftovers turns the results into lines
 * on standard error. An entry without the mark is reported but not deleted.
 */
#include "Leftovers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "OutputFile.h"
#include "OutputFolder.h"

namespace noxrender {
namespace {

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Signal 0 delivers nothing and only tests that the process exists. EPERM means it exists but
// belongs to someone else, so it counts as alive.
bool ProcessAlive(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// A size of 0 asks only for the attribute's length, so its presence counts and its value does not.
bool Marked(const std::string& path) {
  return ::getxattr(path.c_str(), kWorkingMarkerAttribute, nullptr, 0) >= 0;
}

// A working folder holds our frames only; anything else keeps it in place.
bool RemoveWorkingFolder(const std::string& path) {
  // Single unlink failures need no check: rmdir refuses a folder that is not empty, so its result
  // covers them.
  for (const std::string& name : Names(path)) {
    if (IsRenderOutputName(name)) ::unlink((path + "/" + name).c_str());
  }
  return ::rmdir(path.c_str()) == 0;
}

}  // namespace

long WorkingNamePid(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::string tag = ".partial-";
  // The last tag counts, so ".a.partial-1.partial-22.mov" gives 22.
  const size_t at = name.rfind(tag);
  if (at == std::string::npos || at == 0) return 0;
  size_t i = at + tag.size();
  long pid = 0;
  size_t digits = 0;
  // Stops after ten digits to bound the number; an eleventh digit is then not a dot, and the check
  // below rejects the name.
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10; ++i, ++digits) {
    pid = pid * 10 + (name[i] - '0');
  }
  if (digits == 0 || pid <= 0) return 0;
  if (i < name.size() && name[i] != '.') return 0;
  // Whatever follows is one extension (".mov", ".old"), no more.
  if (i < name.size() && name.find('.', i + 1) != std::string::npos) return 0;
  return pid;
}

std::vector<Leftover> ClearLeftovers(const std::string& folder) {
  std::vector<Leftover> found;
  for (const std::string& name : Names(folder)) {
    const long pid = WorkingNamePid(name);
    if (pid == 0 || pid == long(::getpid()) || ProcessAlive(pid)) continue;
    Leftover left{name, pid, false, false};
    const std::string path = folder + "/" + name;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is seen as itself and fails the type test
    // below. An entry that has vanished since the listing is skipped.
    if (::lstat(path.c_str(), &st) != 0) continue;
    left.ours = (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && Marked(path);
    if (left.ours) {
      left.removed = S_ISDIR(st.st_mode) ? RemoveWorkingFolder(path) : ::unlink(path.c_str()) == 0;
    }
    found.push_back(left);
  }
  return found;
}

void ReportLeftovers(const std::string& path, const std::string& tool) {
  // Trailing slashes go first so that "/a/b/" is searched for in "/a", beside the output, and not
  // inside it.
  std::string clean = path;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  const size_t slash = clean.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : clean.substr(0, slash));
  const std::string shown = slash == std::string::npos ? "" : folder + "/";
  for (const Leftover& left : ClearLeftovers(folder)) {
    if (left.removed) {
      std::fprintf(stderr, "%s: removed %s%s, left by an interrupted run (process %ld)\n",
                   tool.c_str(), shown.c_str(), left.name.c_str(), left.pid);
    } else {
      std::fprintf(stderr,
                   "%s: warning: %s%s looks left by an interrupted run (process %ld is gone) "
                   "but %s; it is left in place\n",
                   tool.c_str(), shown.c_str(), left.name.c_str(), left.pid,
                   left.ours ? "holds files that are not ours" : "carries no mark of ours");
    }
  }
}

}  // namespace noxrender
