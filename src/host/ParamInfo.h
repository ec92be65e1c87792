#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The host-facing description of one parameter, as the host's queries read it.
struct ParamElement {
  std::string name;
  float value = 0.0f;
};

struct ParamInfo {
  uint32_t index = 0;
  std::string name;
  std::string displayName;
  int32_t type = 0;
  std::vector<ParamElement> elements;
  std::vector<uint32_t> elementIndices;
  int32_t usage = 0;
  bool visible = true;
  float min = 0.0f;
  float max = 1.0f;
  float defaultValue = 0.0f;
  std::string defaultText;
  std::vector<std::string> fileExtensions;
  uint64_t pendingEvents = 0;  // bit 0 visibility changed, bit 1 display name changed
  std::string group;
};
