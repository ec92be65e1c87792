/*
 * Finds the presets of one folder and turns a key number or a sent name into a path. ForKey
 * indexes the sorted result of List, so a file added or removed can shift the keys of those after
 * it. Resolve does not use the list and may return a path where no file exists, which shows when
 * it is opened.
 */
#include "PresetFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace noxlive {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::vector<std::string> PresetFolder::List() const {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, not an error.
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // Hidden files are working files of a save in progress, or not ours.
      if (name.empty() || name[0] == '.' || !EndsWith(name, ".preset")) continue;
      if (IsFile(folder_ + "/" + name)) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = folder_ + "/" + name;
  return names;
}

std::string PresetFolder::ForKey(int key, std::string* why) const {
  const std::vector<std::string> presets = List();
  if (key >= 1 && size_t(key) <= presets.size()) return presets[size_t(key - 1)];
  *why = "no preset on key " + std::to_string(key) + ": " + folder_ + " holds " +
         std::to_string(presets.size()) + (presets.size() == 1 ? " preset" : " presets") +
         " (.preset files, sorted by name; --preset-dir chooses the folder)";
  return {};
}

std::string PresetFolder::Resolve(const std::string& name) const {
  // A file found from the working directory wins over one of the same name in the folder.
  if (name.empty() || name[0] == '/' || IsFile(name)) return name;
  const std::string inFolder = folder_ + "/" + name;
  // With no file "Blue" in the folder, "Blue" becomes "Blue.preset"; a name already ending so gets
  // no second ending.
  if (IsFile(inFolder) || EndsWith(name, ".preset")) return inFolder;
  return inFolder + ".preset";
}

}  // namespace noxlive
