#pragma once

#include <string>

// Fragment programs that share GLSL functions are written without a version line and
// composed from the version line, the shared text and their own body.
inline std::string ComposedFragment(const char* shared, const char* body) {
  std::string text = "#version 410 core\n";
  text += shared;
  text += "\n";
  text += body;
  return text;
}

// The same with two shared texts, in order.
inline std::string ComposedFragment(const char* first, const char* second, const char* body) {
  std::string shared = first;
  shared += "\n";
  shared += second;
  return ComposedFragment(shared.c_str(), body);
}
