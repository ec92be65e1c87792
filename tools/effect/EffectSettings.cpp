/*
 * Merges the preset and the command line into one ordered list of resolved settings and sends it
 * to a plug-in instance. The order matters: for a repeated parameter the later value is sent last.
 * Settings that change with time are picked out by Ramps, and SendRamps sends their values again
 * for a given moment.
 */
#include "EffectSettings.h"

#include "Preset.h"
#include "ToolError.h"

namespace noxrender {

ChosenSettings ChooseSettings(const ParameterTable& table, const Options& options,
                              std::vector<std::string>* warnings) {
  std::vector<ParameterSetting> wanted;
  if (!options.preset.empty()) wanted = ReadPreset(options.preset);
  // Marks where the command line begins: with 3 preset entries and 2 settings after them, only
  // entries 3 and 4 go into `named`.
  const size_t fromPreset = wanted.size();
  wanted.insert(wanted.end(), options.settings.begin(), options.settings.end());
  ChosenSettings chosen;
  for (const ParameterSetting& s : wanted) chosen.settings.push_back(table.Resolve(s, warnings));
  for (size_t i = fromPreset; i < chosen.settings.size(); ++i) {
    chosen.named.push_back(chosen.settings[i].index);
  }
  return chosen;
}

void SendSettings(const hostkit::PluginLibrary& library, void* instance,
                  const std::vector<ResolvedSetting>& settings) {
  for (const ResolvedSetting& s : settings) {
    const uint64_t answer = s.isText ? library.SetTextParameter(instance, s.index, s.text.c_str())
                                     : library.SetParameter(instance, s.index, s.value);
    if (answer != ffgl::kSuccess) {
      throw ToolError(
          "the plug-in refused " + s.shown + " (code 8 answered " +
          (hostkit::PluginLibrary::IsFail(answer) ? std::string("FAIL") : std::to_string(answer)) +
          ")");
    }
  }
}

std::vector<ResolvedSetting> Ramps(const std::vector<ResolvedSetting>& settings) {
  std::vector<ResolvedSetting> ramps;
  for (size_t i = 0; i < settings.size(); ++i) {
    bool replaced = false;
    // A later constant also cancels an earlier ramp, which would otherwise overwrite that constant
    // whenever SendRamps runs.
    for (size_t j = i + 1; j < settings.size(); ++j)
      replaced |= settings[j].index == settings[i].index;
    if (!replaced && !settings[i].ramp.empty()) ramps.push_back(settings[i]);
  }
  return ramps;
}

void SendRamps(const hostkit::PluginLibrary& library, void* instance,
               const std::vector<ResolvedSetting>& ramps, double seconds) {
  for (const ResolvedSetting& s : ramps) {
    if (library.SetParameter(instance, s.index, s.ValueAt(seconds)) != ffgl::kSuccess) {
      throw ToolError("the plug-in refused " + s.shown + " at " + std::to_string(seconds) + " s");
    }
  }
}

}  // namespace noxrender
