// The shipped looks are on nox-live's number keys with --preset-dir looks, in the
// order of their names: the last key takes the last look whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "StageTestSupport.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

TEST(LiveLooks, TheLastKeyLoadsTheLastShippedLook) {
  ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup.sh)";
  const std::string looks = std::string(NOX_SOURCE_DIR) + "/looks";
  TempDir dir;
  const std::string script =
      "\"$0\" \"$@\" & pid=$!\n"
      "id=$(xdotool search --sync --onlyvisible --name '^nox-live' | head -n 1)\n"
      "sleep 0.5; xdotool key --window \"$id\" 9; sleep 0.7\n"
      "xdotool key --window \"$id\" q; wait $pid\n";
  const ToolResult r = RunProgram("/usr/bin/xvfb-run",
                                  {"-a", "-s", "-screen 0 1280x800x24", "/bin/sh", "-c", script,
                                   NOX_LIVE_PATH, "--size", "64x36", "--preset-dir", looks,
                                   "--script-frames", "100000", "--save-preset", "saved.preset"},
                                  "", dir.path(), {}, 120);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const std::vector<std::string> saved = PresetSettings(dir / "saved.preset");
  for (const std::string& setting : PresetSettings(looks + "/09-blue-screen-water.preset")) {
    // Saved by name, as the panel knows them.
    const std::string name = setting.substr(0, setting.find(" = "));
    bool found = false;
    for (const std::string& s : saved) {
      std::string plain = s;
      for (char& c : plain) c = c == '_' ? ' ' : c;
      found = found || plain == setting;
    }
    EXPECT_TRUE(found) << setting << " is not in the saved preset (" << name << ")";
  }
}

}  // namespace
}  // namespace noxtools
