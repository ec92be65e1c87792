/*
 * Turns the text of a --sweep request into the ordered list of values to render, each with its
 * label. PlanSweep splits the text, looks the parameter up in the table and branches on its type:
 * options are walked one by one, an on/off parameter gets its two states, and other types that can
 * be swept are treated as a number range. The step count matters only to that last branch. A
 * request that comes down to a single value is refused as a usage error.
 */
#include "SweepPlan.h"

#include <algorithm>
#include <cstdio>

#include "FFGLTypes.h"
#include "ToolError.h"

namespace noxrender {
namespace {

// A blank string has no first character to find, and that test must come before substr, which
// throws on such a position.
std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string DisplayName(const hostkit::ParameterRecord& r) {
  return r.displayName.empty() ? r.name : r.displayName;
}

// The option number a label or number stands for, through the same rules as --set.
size_t OptionIndex(const ParameterTable& table, const hostkit::ParameterRecord& r,
                   const std::string& text, std::vector<std::string>* warnings) {
  const ResolvedSetting resolved = table.Resolve(ParameterSetting{r.name, text}, warnings);
  // Matched on the resolved value rather than the text; of two options with equal values the
  // earlier one is taken.
  for (size_t k = 0; k < r.elements.size(); ++k) {
    if (r.elements[k].value == resolved.value) return k;
  }
  return 0;
}

float RangeEnd(const std::string& request, const std::string& text) {
  double v = 0.0;
  if (!ParseFiniteNumber(text, &v)) {
    throw UsageError("bad --sweep \"" + request + "\": \"" + text + "\" is not a number");
  }
  return float(v);
}

}  // namespace

std::string SweepValueLabel(float value) {
  char text[32];
  // Rounds for show only, the step keeps its full value: 1/3 is labelled 0.333 and 1234 becomes
  // 1.23e+03.
  std::snprintf(text, sizeof text, "%.3g", double(value));
  return text;
}

SweepPlan PlanSweep(const ParameterTable& table, const std::string& request, int steps,
                    std::vector<std::string>* warnings) {
  const size_t eq = request.find('=');
  const std::string name = Trimmed(request.substr(0, eq));
  if (name.empty()) throw UsageError("bad --sweep \"" + request + "\": no parameter name");
  const hostkit::ParameterRecord& r = table.Find(name);
  std::string from, to;
  const bool ranged = eq != std::string::npos;
  if (ranged) {
    const std::string range = request.substr(eq + 1);
    const size_t colon = range.find(':');
    if (colon == std::string::npos) {
      throw UsageError("bad --sweep \"" + request + "\": expected NAME=FROM:TO");
    }
    from = Trimmed(range.substr(0, colon));
    to = Trimmed(range.substr(colon + 1));
    if (from.empty() || to.empty()) {
      throw UsageError("bad --sweep \"" + request + "\": expected NAME=FROM:TO");
    }
  }

  SweepPlan plan;
  plan.index = r.index;
  plan.title = DisplayName(r);
  if (r.type == ffgl::kTypeOption) {
    if (r.elements.empty()) {
      throw UsageError("option parameter \"" + r.name + "\" has no options to sweep");
    }
    size_t first = 0, last = r.elements.size() - 1;
    if (ranged) {
      first = OptionIndex(table, r, from, warnings);
      last = OptionIndex(table, r, to, warnings);
    }
    if (first == last) {
      throw UsageError("--sweep \"" + request + "\" names a single option; a sweep needs two");
    }
    const int direction = first < last ? 1 : -1;
    // The end test sits after the push because last is included and k may count down: from 3 to 1
    // gives 3, 2, 1, and a walk ending at 0 stops before k would wrap.
    for (size_t k = first;; k = size_t(long(k) + direction)) {
      plan.steps.push_back({r.elements[k].value, r.elements[k].name});
      if (k == last) break;
    }
    return plan;
  }
  if (r.type == ffgl::kTypeBoolean) {
    if (ranged) throw UsageError("--sweep of on/off parameter \"" + r.name + "\" takes no range");
    plan.steps = {{0.0f, "off"}, {1.0f, "on"}};
    return plan;
  }
  if (ffgl::IsTextType(r.type) || r.type == ffgl::kTypeBuffer || r.type == ffgl::kTypeEvent) {
    throw UsageError("parameter \"" + r.name + "\" cannot be swept: it takes no range of values");
  }

  // The record's limits are accepted in either order, but std::clamp needs the lower one first.
  const float lo = std::min(r.min, r.max);
  const float hi = std::max(r.min, r.max);
  float a = lo, b = hi;
  if (ranged) {
    a = RangeEnd(request, from);
    b = RangeEnd(request, to);
    // Each end is clamped by itself, which keeps a falling range falling. With limits 0 to 1,
    // 0.5:2 becomes 0.5 to 1 with a warning, while 2:3 becomes 1 to 1 and is refused below.
    const float ca = std::clamp(a, lo, hi), cb = std::clamp(b, lo, hi);
    if ((ca != a || cb != b) && warnings) {
      warnings->push_back("--sweep " + r.name + "=" + from + ":" + to +
                          " reaches outside its range " + SweepValueLabel(lo) + " to " +
                          SweepValueLabel(hi) + "; sweeping " + SweepValueLabel(ca) + " to " +
                          SweepValueLabel(cb));
    }
    a = ca;
    b = cb;
  }
  if (a == b) {
    throw UsageError("--sweep \"" + request + "\" covers the single value " + SweepValueLabel(a) +
                     "; a sweep needs two");
  }
  // At least two steps, so that n - 1 below is never zero.
  const int n = std::max(2, steps);
  for (int k = 0; k < n; ++k) {
    const double t = double(k) / double(n - 1);
    // The last step takes b itself, and the clamp stops rounding from leaving the limits. Five
    // steps over 0 to 2 give 0, 0.5, 1, 1.5 and 2.
    const float v =
        k == n - 1 ? b : std::clamp(float(double(a) + (double(b) - double(a)) * t), lo, hi);
    plan.steps.push_back({v, SweepValueLabel(v)});
  }
  return plan;
}

}  // namespace noxrender
