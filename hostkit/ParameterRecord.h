// What a host learns about one plug-in parameter through the parameter queries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

struct ParameterRecord {
  struct Element {
    std::string name;
    float value = 0.0f;
  };

  uint32_t index = 0;
  std::string name;         // code 5
  std::string displayName;  // code 51 (needs an instance; empty without one)
  int32_t type = 0;         // code 15
  float defaultValue = 0;   // code 6, numeric types
  std::string defaultText;  // code 6, text types
  float min = 0.0f;         // code 41
  float max = 1.0f;
  std::vector<Element> elements;  // codes 31, 35, 36
  uint32_t usage = 0;             // code 32
  bool visible = true;            // code 45
  std::string group;              // code 50
};

}  // namespace hostkit
