// What the nox-live panel shows and changes, kept apart from drawing so that a script
// (or a test) drives exactly what the sliders drive: the plug-in's parameters with
// their current values, and the transport.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Options.h"
#include "ParameterRecord.h"
#include "Parameters.h"

namespace noxlive {

struct ParameterState {
  hostkit::ParameterRecord record;
  float value = 0.0f;  // what code 8 sends: a number, or the chosen option's value
  int option = 0;      // option parameters: the chosen element
  std::string text;    // text and file parameters
  bool dirty = true;   // to be sent before the next frame
};

class LiveModel {
 public:
  explicit LiveModel(std::vector<hostkit::ParameterRecord> records);

  std::vector<ParameterState>& parameters() { return parameters_; }
  const std::vector<ParameterState>& parameters() const { return parameters_; }

  // Slider, list and field changes. Values are kept inside the parameter's range.
  void SetNumber(size_t index, float value);
  void SetOption(size_t index, int option);
  void SetText(size_t index, const std::string& text);
  // By name or display name, value as on nox-render's command line ("Material =
  // Sparks"). Throws noxrender::ToolError for an unknown name or value.
  void Apply(const noxrender::ParameterSetting& setting);
  // All or nothing, as a preset loads: when one setting is refused (it throws, as
  // Apply does), none of them has changed a value.
  void ApplyAll(const std::vector<noxrender::ParameterSetting>& settings);
  void ResetToDefaults();

  // The settings a preset file holds: every parameter, by name, options by label.
  std::vector<noxrender::ParameterSetting> PresetSettings() const;

  // Transport.
  bool playing = true;
  bool loop = true;
  bool stepRequested = false;

  // Figures for the panel, updated by the host loop.
  double hostFrameMs = 0.0;
  double hostFps = 0.0;
  double pluginMs = 0.0;
  int64_t framesShown = 0;

 private:
  noxrender::ResolvedSetting Resolve(const noxrender::ParameterSetting& setting) const;
  void Set(const noxrender::ResolvedSetting& resolved);

  std::vector<ParameterState> parameters_;
};

// "0.6", "1", "0.333333": short, and read back to the same float.
std::string NumberText(float value);

}  // namespace noxlive
