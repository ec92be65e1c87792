// The presets on the number keys: the ".preset" files of one folder, sorted by name,
// the first nine on keys 1 to 9. Read afresh at each press, so presets saved while
// playing are there at once.
#pragma once

#include <string>
#include <vector>

namespace noxlive {

class PresetFolder {
 public:
  explicit PresetFolder(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  // Paths of the presets, sorted by name (byte order).
  std::vector<std::string> List() const;
  // The preset on key `key` (1 to 9), or empty with *why saying what is missing.
  std::string ForKey(int key, std::string* why) const;
  // A name sent by OSC: a path as given when it exists, else a preset in the folder
  // (".preset" may be left off).
  std::string Resolve(const std::string& name) const;

 private:
  std::string folder_;
};

}  // namespace noxlive
