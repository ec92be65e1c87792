/*
 * Resolves settings against the plug-in's table and sends them to an instance. ChooseSettings puts
 * the preset's first, so a value from the options for the same parameter is sent after it.
 * SendSettings keeps that order and throws at the first refusal, when earlier settings have
 * already been sent.
 */
#include "EffectSettings.h"

#include "Preset.h"
#include "ToolError.h"

namespace noxrender {

ChosenSettings ChooseSettings(const ParameterTable& table, const Options& options,
                              std::vector<std::string>* warnings) {
  std::vector<ParameterSetting> wanted;
  if (!options.preset.empty()) wanted = ReadPreset(options.preset);
  const size_t fromPreset = wanted.size();
  wanted.insert(wanted.end(), options.settings.begin(), options.settings.end());
  ChosenSettings chosen;
  for (const ParameterSetting& s : wanted) chosen.settings.push_back(table.Resolve(s, warnings));
  // Each setting resolves to one entry, so positions still match: with 3 from the preset and 2
  // from the options, entries 3 and 4 are named.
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

}  // namespace noxrender
