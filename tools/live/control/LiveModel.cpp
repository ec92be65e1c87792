/*
 * Holds the current value of each plug-in parameter and marks what has to be sent. Changes by
 * index go straight to SetNumber, SetOption or SetText; changes by name are first turned into a
 * checked value by Resolve, then passed by Set to the same three setters. The constructor takes
 * over the records and resets them to their defaults, so everything starts out dirty.
 * PresetSettings goes the other way and writes the state as name and value text.
 */
#include "LiveModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "FFGLTypes.h"
#include "Parameters.h"
#include "ToolError.h"

namespace noxlive {
namespace {

// An option parameter without elements has nothing to choose from and is handled as a number.
bool IsOption(const hostkit::ParameterRecord& r) {
  return r.type == ffgl::kTypeOption && !r.elements.empty();
}

}  // namespace

// Tries six digits first and adds more until the text reads back equal; nine are enough for any
// finite float. 0.6 stays "0.6", while a third needs eight digits: "0.33333334".
std::string NumberText(float value) {
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, double(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

LiveModel::LiveModel(std::vector<hostkit::ParameterRecord> records) {
  for (hostkit::ParameterRecord& r : records) {
    ParameterState p;
    p.record = std::move(r);
    parameters_.push_back(std::move(p));
  }
  ResetToDefaults();
}

void LiveModel::SetNumber(size_t index, float value) {
  ParameterState& p = parameters_.at(index);
  // A record may give its range upside down, and std::clamp needs the lower bound first.
  const float lo = std::min(p.record.min, p.record.max);
  const float hi = std::max(p.record.min, p.record.max);
  // NaN and infinity are ignored, leaving value and dirty flag alone.
  if (!std::isfinite(value)) return;
  p.value = std::clamp(value, lo, hi);
  p.dirty = true;
}

void LiveModel::SetOption(size_t index, int option) {
  ParameterState& p = parameters_.at(index);
  if (!IsOption(p.record)) return;
  p.option = std::clamp(option, 0, int(p.record.elements.size()) - 1);
  // The value sent is the element's own, not its position: with elements valued 0, 10 and 20,
  // option 5 is clamped to 2 and sends 20.
  p.value = p.record.elements[size_t(p.option)].value;
  p.dirty = true;
}

void LiveModel::SetText(size_t index, const std::string& text) {
  ParameterState& p = parameters_.at(index);
  p.text = text;
  p.dirty = true;
}

void LiveModel::Apply(const noxrender::ParameterSetting& setting) { Set(Resolve(setting)); }

// Resolve can throw but changes nothing, so every setting is resolved before the first one is set.
void LiveModel::ApplyAll(const std::vector<noxrender::ParameterSetting>& settings) {
  std::vector<noxrender::ResolvedSetting> resolved;
  for (const noxrender::ParameterSetting& s : settings) resolved.push_back(Resolve(s));
  for (const noxrender::ResolvedSetting& r : resolved) Set(r);
}

noxrender::ResolvedSetting LiveModel::Resolve(const noxrender::ParameterSetting& setting) const {
  std::vector<hostkit::ParameterRecord> records;
  for (const ParameterState& p : parameters_) records.push_back(p.record);
  const noxrender::ParameterTable table(std::move(records));
  std::vector<std::string> warnings;
  const noxrender::ResolvedSetting r = table.Resolve(setting, &warnings);
  // A live session has no output time for keyframes to follow.
  if (!r.ramp.empty()) {
    throw noxrender::UsageError(setting.name + "=" + setting.value +
                                ": keyframes move a value over a render's time in nox-render; "
                                "nox-live takes one value");
  }
  return r;
}

void LiveModel::Set(const noxrender::ResolvedSetting& r) {
  for (size_t i = 0; i < parameters_.size(); ++i) {
    // Matched by the plug-in's index in the record, which need not be the position in parameters_.
    if (parameters_[i].record.index != r.index) continue;
    ParameterState& p = parameters_[i];
    if (r.isText) {
      SetText(i, r.text);
    } else if (IsOption(p.record)) {
      for (size_t k = 0; k < p.record.elements.size(); ++k) {
        // Needs an exact match; with none, the parameter stays as it was.
        if (p.record.elements[k].value == r.value) {
          SetOption(i, int(k));
          break;
        }
      }
    } else {
      SetNumber(i, r.value);
    }
  }
}

void LiveModel::ResetToDefaults() {
  for (size_t i = 0; i < parameters_.size(); ++i) {
    ParameterState& p = parameters_[i];
    if (ffgl::IsTextType(p.record.type)) {
      SetText(i, p.record.defaultText);
    } else if (IsOption(p.record)) {
      // The default is an option's value; pick the element that carries it.
      int chosen = 0;
      for (size_t k = 0; k < p.record.elements.size(); ++k) {
        if (p.record.elements[k].value == p.record.defaultValue) chosen = int(k);
      }
      // Without an element that carries the default, the first is chosen; if several do, the last.
      SetOption(i, chosen);
    } else {
      p.value = p.record.defaultValue;
      p.dirty = true;
    }
  }
}

std::vector<noxrender::ParameterSetting> LiveModel::PresetSettings() const {
  std::vector<noxrender::ParameterSetting> settings;
  for (const ParameterState& p : parameters_) {
    const hostkit::ParameterRecord& r = p.record;
    if (r.type == ffgl::kTypeEvent) continue;  // a trigger, not a state
    std::string value;
    if (ffgl::IsTextType(r.type)) {
      value = p.text;
    } else if (IsOption(r)) {
      // Saved by label, so the preset does not depend on the order of the elements.
      value = r.elements[size_t(p.option)].name;
    } else if (r.type == ffgl::kTypeBoolean) {
      value = p.value >= 0.5f ? "on" : "off";
    } else {
      value = NumberText(p.value);
    }
    settings.push_back({r.name, value});
  }
  return settings;
}

}  // namespace noxlive
