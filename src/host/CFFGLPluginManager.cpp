/*
 * Stores one record per parameter and lets later calls refine it. The registering setters append a
 * record; the others look it up by index and do nothing when it is not there, so registration has
 * to come first. Changes the host should hear about collect as bits in the record's pendingEvents.
 */
#include "host/CFFGLPluginManager.h"

#include <algorithm>

#include "host/FFGLTypes.h"

namespace {
std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }
}  // namespace

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, int32_t type,
                                      float defaultValue) {
  ParamInfo info;
  info.index = index;
  info.name = TextOrEmpty(name);
  info.type = type;
  info.elements.push_back({});
  // Only standard parameters are held to 0 to 1, so a default of 1.5 is stored as 1; other types
  // keep the value given.
  info.defaultValue = type == ffgl::kTypeStandard ? std::clamp(defaultValue, 0.0f, 1.0f)
                                                  : defaultValue;
  params_.push_back(std::move(info));
}

void CFFGLPluginManager::SetOptionParamInfo(uint32_t index, const char* name,
                                            uint32_t elementCount, float defaultValue) {
  ParamInfo info;
  info.index = index;
  info.name = TextOrEmpty(name);
  info.type = ffgl::kTypeOption;
  // The element count is fixed here, and the elements stay blank until SetParamElementInfo fills
  // them.
  info.elements.resize(elementCount);
  info.defaultValue = defaultValue;
  params_.push_back(std::move(info));
}

void CFFGLPluginManager::SetParamElementInfo(uint32_t index, uint32_t element, const char* name,
                                             float value) {
  ParamInfo* info = FindParamInfo(index);
  // With three elements, positions 0 to 2 are accepted and 3 is ignored; the list never grows
  // here.
  if (!info || element >= info->elements.size()) return;
  info->elements[element] = {TextOrEmpty(name), value};
}

void CFFGLPluginManager::SetTextParamInfo(uint32_t index, const char* name, int32_t type,
                                          const char* defaultText) {
  ParamInfo info;
  info.index = index;
  info.name = TextOrEmpty(name);
  info.type = type;
  info.elements.push_back({});
  info.defaultText = TextOrEmpty(defaultText);
  params_.push_back(std::move(info));
}

void CFFGLPluginManager::SetFileParamInfo(uint32_t index, const char* name,
                                          const std::vector<std::string>& extensions,
                                          const char* defaultPath) {
  ParamInfo info;
  info.index = index;
  info.name = TextOrEmpty(name);
  info.type = ffgl::kTypeFile;
  info.defaultText = TextOrEmpty(defaultPath);
  info.fileExtensions = extensions;
  params_.push_back(std::move(info));
}

void CFFGLPluginManager::SetParamDisplayName(uint32_t index, const std::string& text,
                                             bool raiseEvent) {
  ParamInfo* info = FindParamInfo(index);
  if (!info) return;
  // Compared before the assignment, as afterwards the two would always match. Setting the same
  // text again raises no event.
  const bool changed = info->displayName != text;
  info->displayName = text;
  if (raiseEvent && changed) info->pendingEvents |= 2u;
}

void CFFGLPluginManager::SetParamVisibility(uint32_t index, bool visible, bool raiseEvent) {
  ParamInfo* info = FindParamInfo(index);
  if (!info) return;
  const bool changed = info->visible != visible;
  info->visible = visible;
  // Bits are added, not assigned, so a visibility change (1) and a display name change (2) can
  // wait together as 3.
  if (raiseEvent && changed) info->pendingEvents |= 1u;
}

void CFFGLPluginManager::SetParamRange(uint32_t index, float min, float max) {
  if (ParamInfo* info = FindParamInfo(index)) {
    info->min = min;
    info->max = max;
  }
}

void CFFGLPluginManager::SetParamGroup(uint32_t index, const std::string& group) {
  if (ParamInfo* info = FindParamInfo(index)) info->group = group;
}

// Unlike the two setters above, this adds the bits without checking that anything changed.
void CFFGLPluginManager::RaiseParamEvent(uint32_t index, uint64_t bits) {
  if (ParamInfo* info = FindParamInfo(index)) info->pendingEvents |= bits;
}

// Walks the records in the order they were registered. Registration does not check for duplicates,
// so a second record with the same index is stored but never reached through this lookup. The
// pointer stays valid while records are appended, because a deque does not move its elements when
// it grows at the end.
ParamInfo* CFFGLPluginManager::FindParamInfo(uint32_t index) {
  for (ParamInfo& info : params_)
    if (info.index == index) return &info;
  return nullptr;
}

const ParamInfo* CFFGLPluginManager::FindParamInfo(uint32_t index) const {
  for (const ParamInfo& info : params_)
    if (info.index == index) return &info;
  return nullptr;
}
