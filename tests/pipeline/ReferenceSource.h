// The field programs as they were before they were rewritten for fewer texture reads,
// kept beside the tests (reference/) as the yardstick the rewritten passes must match.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace pipetest {

inline std::string ReferenceSource(const std::string& file) {
  std::ifstream in(std::string(NOX_SOURCE_DIR) + "/tests/pipeline/reference/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace pipetest
