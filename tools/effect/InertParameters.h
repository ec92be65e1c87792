// Parameters that do nothing because of another one (Debris while Material is None,
// Motion while Motion Mode is No Motion, ...). A performer who sets one of them
// on the command line is told so in one line instead of wondering at an unchanged
// picture.
#pragma once

#include <string>
#include <vector>

#include "Parameters.h"

namespace noxrender {

// Values of every parameter of a table, in index order, as code 8 sends them.
using ParameterValues = std::vector<float>;

// Every parameter at its default, then the numeric settings applied in order.
ParameterValues ValuesWith(const ParameterTable& table,
                           const std::vector<ResolvedSetting>& settings);

// One warning line per cause, naming the parameters of `named` (indices the user
// set or swept) that do nothing in every one of `runs` (one set of values per
// rendered variant; a sweep renders several). Parameters the plug-in does not have
// are never reported; an empty result means nothing was set in vain.
std::vector<std::string> InertParameterWarnings(const ParameterTable& table,
                                                const std::vector<ParameterValues>& runs,
                                                const std::vector<uint32_t>& named);

}  // namespace noxrender
