#pragma once

#include <string>

namespace platform {

// The user's documents folder as UTF-8 without a trailing separator; empty when unknown.
std::string UserDocumentsFolder();

// The separator of native paths.
constexpr char kPathSeparator =
#if defined(_WIN32)
    '\\';
#else
    '/';
#endif

}  // namespace platform
