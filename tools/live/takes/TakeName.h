// Default names for recordings: nox-live-0001.mov, nox-live-0002.mov, ... in a folder,
// each take one number past the highest one there (a take being written by another
// run, still under its hidden working name, counts too), so no take ever lands on
// an earlier one and takes sort in the order they were made.
#pragma once

#include <string>

namespace noxlive {

// "nox-live-0007.mov" (without the folder) for the next take in `folder`.
std::string NextTakeName(const std::string& folder, const std::string& extension = ".mov");

// True for a name NextTakeName gives, whatever its number or extension.
bool IsTakeName(const std::string& name);

}  // namespace noxlive
