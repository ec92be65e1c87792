// Where the wall time of a render goes: the tool's own stages and the plug-in's.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace noxrender {

enum class Stage { kDecode, kConvert, kUpload, kPlugin, kReadback, kEncode, kCount };

class StageTimes {
 public:
  void Start() { last_ = std::chrono::steady_clock::now(); }
  // The time since the last lap goes to `stage`.
  void Lap(Stage stage);
  // "nox-render: time 12.3 s: plug-in 71.0%, tool 27.5% (decode 9.1%, ...), other 1.5%"
  std::string Report(double wall) const;

 private:
  double seconds_[size_t(Stage::kCount)] = {};
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace noxrender
