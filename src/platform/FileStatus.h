#pragma once

#include <string>

namespace platform {

// Whether anything (file or folder) exists at a UTF-8 path.
bool PathExists(const std::string& utf8Path);

}  // namespace platform
