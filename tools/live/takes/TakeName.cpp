/*
 * Reads take numbers out of file names with one parser, shared by the folder scan that picks the
 * next number and by the test for a take's name.
 */
#include "TakeName.h"

#include <dirent.h>

#include <cstdio>

namespace noxlive {
namespace {

constexpr char kStem[] = "nox-live-";

// The take number at the start of `rest` ("0007.mov..."), or -1.
long TakeNumber(const std::string& name) {
  const std::string stem = kStem;
  std::string rest = name;
  // A working file: ".nox-live-0007.mov.partial-123.mov".
  if (!rest.empty() && rest[0] == '.') rest = rest.substr(1);
  if (rest.compare(0, stem.size(), stem) != 0) return -1;
  size_t digits = 0;
  long number = 0;
  for (size_t i = stem.size(); i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    // Nine digits at most keep the number within a 32-bit long.
    if (++digits > 9) return -1;
    number = number * 10 + (rest[i] - '0');
  }
  // Needs four digits or more and then a dot: "nox-live-0007.mov" gives 7, while
  // "nox-live-007.mov" and "nox-live-0007" give -1.
  if (digits < 4 || stem.size() + digits >= rest.size() || rest[stem.size() + digits] != '.') {
    return -1;
  }
  return number;
}

}  // namespace

bool IsTakeName(const std::string& name) {
  // The parser accepts hidden working names, so they are ruled out here.
  return !name.empty() && name[0] != '.' && TakeNumber(name) >= 0;
}

std::string NextTakeName(const std::string& folder, const std::string& extension) {
  // Stays 0 when the folder cannot be opened or holds no take, which makes the next number 0001.
  long highest = 0;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const long number = TakeNumber(entry->d_name);
      if (number > highest) highest = number;
    }
    ::closedir(dir);
  }
  char name[64];
  std::snprintf(name, sizeof name, "%s%04ld%s", kStem, highest + 1, extension.c_str());
  return name;
}

}  // namespace noxlive
