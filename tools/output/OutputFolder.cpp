#include "OutputFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "OutputFile.h"
#include "OutputGuard.h"
#include "ToolError.h"

namespace noxrender {
namespace {

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes a folder this tool filled: its own files, then the folder itself. Anything
// else found inside is left alone, and so is the folder then.
void RemoveRenderFolder(const std::string& folder) {
  for (const std::string& name : Entries(folder)) {
    if (IsRenderOutputName(name)) ::unlink((folder + "/" + name).c_str());
  }
  ::rmdir(folder.c_str());
}

// Earlier output is known by the marker inside each file; the user's own files, even
// ones named as ours, are never replaced.
void RefuseForeignFiles(const std::string& folder) {
  const std::vector<std::string> foreign = ForeignEntries(folder);
  if (foreign.empty()) return;
  std::string list;
  for (const std::string& name : foreign) list += (list.empty() ? "" : ", ") + name;
  throw UsageError("output folder " + folder + " holds other files (" + list +
                   "); give a new folder, an empty one or one with earlier nox-render output");
}

void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      throw ToolError("cannot create folder " + part + ": " + std::strerror(errno));
    }
  }
}

}  // namespace

bool IsRenderOutputName(const std::string& name) {
  if (name == "contact_sheet.png" || name == "sweep.png") return true;
  const std::string prefix = "frame_", suffix = ".png";
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

OutputFolder::OutputFolder(const std::string& path) {
  std::string clean = path;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  const size_t slash = clean.rfind('/');
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : clean.substr(0, slash));
  const std::string base = slash == std::string::npos ? clean : clean.substr(slash + 1);
  if (base.empty() || base == "." || base == ".." || clean == "/") {
    throw UsageError("--out needs a named folder, not \"" + path + "\"");
  }
  path_ = clean;

  struct stat st {};
  if (::stat(clean.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw UsageError("output " + clean + " exists and is not a folder");
    RefuseForeignFiles(clean);
  } else {
    MakeParents(clean);
  }

  working_ = (parent == "/" ? "" : parent) + "/." + base + ".partial-" + std::to_string(::getpid());
  // Named by the folder asked for: the working folder beside it is ours to know.
  if (::mkdir(working_.c_str(), 0777) != 0) {
    if (errno != EEXIST) {
      throw ToolError("cannot create folder " + clean + ": " + std::strerror(errno));
    }
    RemoveRenderFolder(working_);
    if (::mkdir(working_.c_str(), 0777) != 0) {
      throw ToolError("cannot create folder " + clean + ": " + std::strerror(errno));
    }
  }
  MarkWorkingFile(working_);
}

OutputFolder::~OutputFolder() {
  if (!committed_) RemoveRenderFolder(working_);
}

std::string OutputFolder::PathFor(const std::string& name) const { return working_ + "/" + name; }

void OutputFolder::Commit() {
  struct stat st {};
  std::string old;
  if (::stat(path_.c_str(), &st) == 0) {
    // Files may have arrived while we rendered.
    RefuseForeignFiles(path_);
    // Earlier output (or an empty folder) makes way as a whole, so the folder is at
    // every moment either the old render or the new one.
    old = working_ + ".old";
    if (::rename(path_.c_str(), old.c_str()) != 0) {
      throw ToolError("cannot replace " + path_ + ": " + std::strerror(errno));
    }
  }
  if (::rename(working_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    if (!old.empty()) ::rename(old.c_str(), path_.c_str());
    throw ToolError("cannot move the frames into " + path_ + ": " + std::strerror(error));
  }
  committed_ = true;
  if (!old.empty()) RemoveRenderFolder(old);
}

}  // namespace noxrender
