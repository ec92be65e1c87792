#pragma once

#include <string>

// Fragment programs that share GLSL functions are written without a version line and
// composed from the version line, the shared texts in order and their own body (the
// last text).
template <typename... Texts>
std::string ComposedFragment(const char* first, Texts... rest) {
  std::string text = "#version 410 core\n";
  for (const char* part : {first, rest...}) {
    text += part;
    text += "\n";
  }
  text.pop_back();
  return text;
}
