// The parameter values a render starts from: the preset's, then the command line's
// --set on top, resolved against the plug-in's table and sent to an instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Options.h"
#include "Parameters.h"
#include "PluginLibrary.h"

namespace noxrender {

struct ChosenSettings {
  std::vector<ResolvedSetting> settings;  // the preset's first, then --set in order
  // The parameters named on the command line: only these are warned about when they
  // do nothing, as a preset lists every parameter, inert ones included.
  std::vector<uint32_t> named;
};

// Throws a usage error for a name or value the table does not take; what was
// adjusted (a value clamped into range) is appended to `warnings`.
ChosenSettings ChooseSettings(const ParameterTable& table, const Options& options,
                              std::vector<std::string>* warnings);

// Sends every setting with code 8 (text parameters with their own code); throws
// ToolError naming the first one the plug-in refuses.
void SendSettings(const hostkit::PluginLibrary& library, void* instance,
                  const std::vector<ResolvedSetting>& settings);

// The settings that move over time (a later setting of the same parameter replaces
// an earlier one, moving or not).
std::vector<ResolvedSetting> Ramps(const std::vector<ResolvedSetting>& settings);
// Sends each ramp's value at `seconds` of the output, before the frame is drawn.
void SendRamps(const hostkit::PluginLibrary& library, void* instance,
               const std::vector<ResolvedSetting>& ramps, double seconds);

}  // namespace noxrender
