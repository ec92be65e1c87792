/*
 * Adds up the time between successive laps per stage and prints each total as a share of the wall
 * time.
 */
#include "StageTimes.h"

#include <cstdio>

namespace noxrender {
namespace {

double Percent(double part, double whole) { return whole > 0.0 ? 100.0 * part / whole : 0.0; }

}  // namespace

// Start must have been called first, as the time is taken from last_; each lap also begins the
// next.
void StageTimes::Lap(Stage stage) {
  const auto now = std::chrono::steady_clock::now();
  seconds_[size_t(stage)] += std::chrono::duration<double>(now - last_).count();
  last_ = now;
}

std::string StageTimes::Report(double wall) const {
  // Indexed by Stage, so the order must match the enum.
  static const char* const kNames[] = {"decode",  "conversion", "upload",
                                       "plug-in", "readback",   "encode"};
  double tool = 0.0;
  std::string parts;
  for (size_t k = 0; k < size_t(Stage::kCount); ++k) {
    // The plug-in's time is reported apart from the tool's sum.
    if (Stage(k) == Stage::kPlugin) continue;
    tool += seconds_[k];
    char part[64];
    std::snprintf(part, sizeof part, "%s%s %.1f%%", parts.empty() ? "" : ", ", kNames[k],
                  Percent(seconds_[k], wall));
    parts += part;
  }
  const double plugin = seconds_[size_t(Stage::kPlugin)];
  char line[512];
  // The remainder is what no lap covered: of 10 s with 7 s plug-in and 2.5 s tool, 5%.
  std::snprintf(line, sizeof line,
                "nox-render: time %.2f s: plug-in %.1f%%, tool %.1f%% (%s), set-up and other "
                "%.1f%%\n",
                wall, Percent(plugin, wall), Percent(tool, wall), parts.c_str(),
                Percent(wall - plugin - tool, wall));
  return line;
}

}  // namespace noxrender
