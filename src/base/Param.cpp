#include "base/Param.h"

#include <cmath>

namespace ffglqs {

bool Param::IsFinite(float value) { return std::isfinite(value); }

bool ParamOption::OptionIndex(float value, size_t optionCount, size_t& index) {
  // Truncation toward zero; -1 < value < 0 truncates to option 0 like any fraction.
  if (!std::isfinite(value) || value <= -1.0f || value >= static_cast<float>(optionCount))
    return false;
  index = static_cast<size_t>(std::trunc(value) < 0.0f ? 0.0f : std::trunc(value));
  return index < optionCount;
}

ParamOption::ParamOption(std::string name, std::vector<Option> options, float defaultOption)
    : Param(std::move(name), ffgl::kTypeOption, 0.0f), options_(std::move(options)) {
  ParamOption::SetValue(0.0f);  // what a default that is not finite leaves in place
  ParamOption::SetValue(defaultOption);
}

void ParamOption::SetValue(float value) {
  if (!IsFinite(value)) return;  // keeps the option chosen last
  size_t index = 0;
  if (OptionIndex(value, options_.size(), index)) {
    value_ = value;
  } else {
    value_ = 0.0f;
    index = 0;
  }
  index_ = index;
  if (index < options_.size()) {
    currentName_ = options_[index].name;
    currentValue_ = options_[index].value;
  }
}

}  // namespace ffglqs
