#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of an environment variable; an existing but empty variable gives "".
std::optional<std::string> GetEnvironment(const char* name);

}  // namespace platform
