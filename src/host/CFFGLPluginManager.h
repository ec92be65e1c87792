#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/ParamInfo.h"

// Keeps the parameter records that answer the host's parameter queries. Records live
// in a deque so the text pointers handed to the host stay valid as records are added.
class CFFGLPluginManager {
 public:
  virtual ~CFFGLPluginManager() = default;

  void SetMinInputs(int count) { minInputs_ = count; }
  void SetMaxInputs(int count) { maxInputs_ = count; }
  int MinInputs() const { return minInputs_; }
  int MaxInputs() const { return maxInputs_; }

  void SetParamInfo(uint32_t index, const char* name, int32_t type, float defaultValue);
  void SetOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount,
                          float defaultValue);
  void SetParamElementInfo(uint32_t index, uint32_t element, const char* name, float value);
  void SetTextParamInfo(uint32_t index, const char* name, int32_t type, const char* defaultText);
  void SetFileParamInfo(uint32_t index, const char* name,
                        const std::vector<std::string>& extensions, const char* defaultPath);
  void SetParamDisplayName(uint32_t index, const std::string& text, bool raiseEvent);
  void SetParamVisibility(uint32_t index, bool visible, bool raiseEvent);
  void SetParamRange(uint32_t index, float min, float max);
  void SetParamGroup(uint32_t index, const std::string& group);
  void RaiseParamEvent(uint32_t index, uint64_t bits);

  // The first record whose index field equals index; null when there is none.
  ParamInfo* FindParamInfo(uint32_t index);
  const ParamInfo* FindParamInfo(uint32_t index) const;
  std::deque<ParamInfo>& ParamInfos() { return params_; }
  const std::deque<ParamInfo>& ParamInfos() const { return params_; }

 private:
  std::deque<ParamInfo> params_;
  int minInputs_ = 0;
  int maxInputs_ = 0;
};
