// nox-live's --output takes a monitor number only when one follows it, so an input
// after it stays an input; a number that names no monitor by its form is refused
// before anything opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveOptions.h"
#include "ToolError.h"

namespace noxlive {
namespace {

// Each row is parsed on its own and checked for the switch, the monitor and the input together, so
// a word taken by the wrong option shows up in two fields. In the last row "12" comes before the
// switch: it stays the input and the monitor stays 0.
TEST(LiveOptionsTest, OutputTakesAMonitorNumberOnlyWhenOneFollows) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // 0 means no number was given; it cannot clash with a real monitor, since "--output 0" is
    // refused.
    int monitor;
    const char* input;
  } cases[] = {
      {"alone: the last monitor", {"--output"}, 0, ""},
      {"a number after it", {"--output", "2"}, 2, ""},
      {"the number joined", {"--output=3"}, 3, ""},
      {"an input after it", {"--output", "clip.mov"}, 0, "clip.mov"},
      {"a number, then an input", {"--output", "2", "7.mov"}, 2, "7.mov"},
      {"an input before it", {"12", "--output"}, 0, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LiveOptions o = ParseLiveOptions(c.args);
    EXPECT_TRUE(o.output);
    EXPECT_EQ(o.outputMonitor, c.monitor);
    EXPECT_EQ(o.input, c.input);
  }
  // Every row above has the switch, so this is the check that the flag is off without it.
  EXPECT_FALSE(ParseLiveOptions({"clip.mov"}).output);
}

// The bare word "list" asks for the camera list and leaves the camera name empty; "./list" is kept
// as a name.
TEST(LiveOptionsTest, CameraListAndTheClocksOptions) {
  const LiveOptions list = ParseLiveOptions({"--camera", "list"});
  EXPECT_TRUE(list.listCameras);
  EXPECT_EQ(list.camera, "");
  EXPECT_EQ(ParseLiveOptions({"--camera", "./list"}).camera, "./list");
  EXPECT_FALSE(ParseLiveOptions({"clip.mov", "--no-loop"}).loop);
  EXPECT_TRUE(ParseLiveOptions({"clip.mov"}).loop);
  const LiveOptions seconds =
      ParseLiveOptions({"--script-seconds", "2.5", "--screenshot", "a.png"});
  // 2.5 is exact in binary, so plain equality holds here; a value such as 0.1 might not compare
  // equal.
  EXPECT_EQ(seconds.scriptSeconds, 2.5);
  EXPECT_EQ(seconds.screenshot, "a.png");
}

TEST(LiveOptionsTest, ABadMonitorNumberOrAStrayScriptSwitchIsAUsageError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"zero", {"--output", "0"}, "bad --output \"0\": expected a monitor number from 1"},
      {"not a number", {"--output=x"}, "bad --output \"x\": expected a monitor number from 1"},
      {"empty", {"--output="}, "bad --output \"\": expected a monitor number from 1"},
      {"the switch without a script",
       {"--script-output"},
       "--script-output belongs to a scripted run; add --script-frames N"},
      {"no seconds",
       {"--script-seconds", "0"},
       "bad --script-seconds \"0\": expected more than 0, at most 3600"},
      {"two kinds of script",
       {"--script-frames", "3", "--script-seconds", "1"},
       "give --script-frames or --script-seconds, not both"},
      {"settings changed in a run in real time",
       {"--script-seconds", "1", "--script-set", "Size=0.3"},
       "--script-set belongs to a run of --script-frames N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseLiveOptions(c.args);
      // Reached only when nothing was thrown. It does not stop the test, so the remaining rows
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const noxrender::ToolError& e) {
      EXPECT_EQ(e.exitCode(), noxrender::kExitUsage);
      // The std::string makes this compare the text; two char pointers would be compared by
      // address.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace noxlive
