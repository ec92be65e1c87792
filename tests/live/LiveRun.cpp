/*
 * Builds xvfb-run command lines: the display's options come first, then an optional wrapping
 * program, then nox-live's path and its arguments, since xvfb-run takes the words after its own
 * options as the command.
 */
#include "LiveRun.h"

namespace noxtools {

ToolResult RunLive(const std::vector<std::string>& args, const std::string& dir,
                   const std::string& screens) {
  // With -a xvfb-run picks a free display number, so runs side by side do not collide.
  std::vector<std::string> all = {"-a", "-s", screens, NOX_LIVE_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/xvfb-run", all, "", dir);
}

ToolResult RunLiveUnder(const std::vector<std::string>& prefix,
                        const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> all = {"-a", "-s", "-screen 0 1280x800x24"};
  all.insert(all.end(), prefix.begin(), prefix.end());
  all.push_back(NOX_LIVE_PATH);
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/xvfb-run", all, "", dir);
}

ToolResult RunProbeLive(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> all = {"--plugin", ProbePluginPath(), "--size", "64x36"};
  all.insert(all.end(), args.begin(), args.end());
  return RunLive(all, dir);
}

}  // namespace noxtools
