#pragma once

#if defined(_WIN32)
#include <string>

namespace platform {

// UTF-8 to UTF-16 for the wide-character file calls. Text that is not valid UTF-8 (an
// environment value in the system code page, say) is read in the ANSI code page instead;
// empty when neither works.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace platform
#endif
