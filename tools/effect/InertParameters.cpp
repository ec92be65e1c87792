#include "InertParameters.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace noxrender {
namespace {

// Read access to one set of values by exact parameter name.
class Values {
 public:
  Values(const ParameterTable& table, const ParameterValues& values)
      : table_(table), values_(values) {}
  std::optional<float> Get(const char* name) const {
    for (const auto& r : table_.records()) {
      if (r.name == name && r.index < values_.size()) return values_[r.index];
    }
    return std::nullopt;
  }
  // Option parameters carry their option number; a host may send it as any float.
  std::optional<long> Option(const char* name) const {
    const auto v = Get(name);
    if (!v) return std::nullopt;
    return std::lround(*v);
  }

 private:
  const ParameterTable& table_;
  const ParameterValues& values_;
};

// Debris runs only with a material and an amount above this.
constexpr float kDebrisOff = 0.001f;

bool DebrisOff(const Values& v) {
  const auto material = v.Option("Material");
  const auto amount = v.Get("Debris");
  return (material && *material == 0) || (amount && *amount <= kDebrisOff);
}

struct Rule {
  std::vector<const char*> inert;  // the parameters that do nothing ...
  const char* reason;              // ... for this reason
  std::vector<const char*> needs;  // parameters the condition reads
  bool (*holds)(const Values&);
};

// In order: a parameter is reported under the first rule that holds for it.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      {{"Debris", "Collide", "Ground"},
       "while Material is None",
       {"Material"},
       [](const Values& v) { return *v.Option("Material") == 0; }},
      {{"Material", "Collide", "Ground"},
       "while Debris is 0",
       {"Debris"},
       [](const Values& v) { return *v.Get("Debris") <= kDebrisOff; }},
      {{"Motion"},
       "while Motion Mode is No Motion",
       {"Motion_Mode"},
       [](const Values& v) { return *v.Option("Motion_Mode") == 0; }},
      // The motion field also decides where debris breaks off, so its sensitivity
      // and decay matter whenever debris falls, whatever the motion mode.
      {{"Motion_Sens", "Motion_Decay"},
       "while Motion Mode is No Motion and no debris falls",
       {"Motion_Mode", "Material", "Debris"},
       [](const Values& v) { return *v.Option("Motion_Mode") == 0 && DebrisOff(v); }},
      {{"Mask_Source", "Luma_Key", "Key_Softness", "Learn_Background"},
       "while Scope is Full Frame",
       {"Scope"},
       [](const Values& v) { return *v.Option("Scope") == 0; }},
      // Every key but alpha has a level and a soft edge.
      {{"Luma_Key", "Key_Softness"},
       "while Mask Source is Alpha (NoxAlpha)",
       {"Mask_Source"},
       [](const Values& v) { return *v.Option("Mask_Source") == 0; }},
      // The learned person mask has no level and no edge of its own.
      {{"Luma_Key", "Key_Softness"},
       "while Mask Source is Person",
       {"Mask_Source"},
       [](const Values& v) { return *v.Option("Mask_Source") == 6; }},
      {{"Learn_Background"},
       "unless Mask Source is Background",
       {"Mask_Source"},
       [](const Values& v) { return *v.Option("Mask_Source") != 5; }},
  };
  return rules;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

ParameterValues ValuesWith(const ParameterTable& table,
                           const std::vector<ResolvedSetting>& settings) {
  ParameterValues values(table.records().size(), 0.0f);
  for (const auto& r : table.records()) {
    if (r.index < values.size()) values[r.index] = r.defaultValue;
  }
  for (const ResolvedSetting& s : settings) {
    if (!s.isText && s.index < values.size()) values[s.index] = s.value;
  }
  return values;
}

std::vector<std::string> InertParameterWarnings(const ParameterTable& table,
                                                const std::vector<ParameterValues>& runs,
                                                const std::vector<uint32_t>& named) {
  std::vector<std::string> warnings;
  if (runs.empty()) return warnings;
  std::vector<uint32_t> reported;
  for (const Rule& rule : Rules()) {
    const bool readable = std::all_of(rule.needs.begin(), rule.needs.end(), [&](const char* n) {
      return Values(table, runs.front()).Get(n).has_value();
    });
    if (!readable) continue;
    const bool always = std::all_of(runs.begin(), runs.end(), [&](const ParameterValues& run) {
      return rule.holds(Values(table, run));
    });
    if (!always) continue;
    std::vector<std::string> shown;
    for (const char* name : rule.inert) {
      for (const auto& r : table.records()) {
        if (r.name != name) continue;
        const bool wasNamed = std::find(named.begin(), named.end(), r.index) != named.end();
        const bool done = std::find(reported.begin(), reported.end(), r.index) != reported.end();
        if (!wasNamed || done) continue;
        reported.push_back(r.index);
        shown.push_back(r.displayName.empty() ? r.name : r.displayName);
      }
    }
    if (shown.empty()) continue;
    warnings.push_back(JoinedNames(shown) + (shown.size() == 1 ? " does" : " do") + " nothing " +
                       rule.reason);
  }
  return warnings;
}

}  // namespace noxrender
