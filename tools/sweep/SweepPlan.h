// Which values a sweep renders: one parameter stepped across its range, or through
// its options, each value with the label printed under its frame.
#pragma once

#include <string>
#include <vector>

#include "Parameters.h"

namespace noxrender {

struct SweepStep {
  float value = 0.0f;  // what code 8 sends
  std::string label;   // "0.35", "Sparks"
};

struct SweepPlan {
  uint32_t index = 0;  // the swept parameter
  std::string title;   // its display name (or name)
  std::vector<SweepStep> steps;
};

// `request` is "NAME" or "NAME=FROM:TO". A range parameter gets `steps` evenly spaced
// values from FROM to TO (default: its whole range); ends outside the range are
// clamped into it with one warning appended to *warnings. An option parameter gets
// every option from FROM to TO inclusive (labels or numbers; default: all of them),
// in that order; a boolean one off and on. Throws a usage error for an unknown
// name, a malformed range, a range that clamps to a single value, or a parameter
// that cannot be swept (text, buffer, event).
SweepPlan PlanSweep(const ParameterTable& table, const std::string& request, int steps,
                    std::vector<std::string>* warnings);

// A range value as it is labelled: at most three significant digits ("0.325", "8").
std::string SweepValueLabel(float value);

}  // namespace noxrender
