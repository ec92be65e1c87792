// nox-live meets the same rules as nox-render: option values found by label, start of
// a label or number, presets refused as a whole, and the shared exit codes, as
// command lines with their exit code and first line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "LiveRun.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

// Each case runs in its own empty folder, so files prepared for one cannot affect the next.
TEST(LiveCommandRules, EachCommandLineAnswersWithItsExitCodeAndFirstLine) {
  struct Case {
    const char* name;
    // Null when the case needs no files; otherwise it fills the case's folder before the run.
    std::function<void(const TempDir&)> prepare;
    std::vector<std::string> args;
    int exitCode;
    // Only the start of the line has to match, so a message may go on after it. An empty string
    // means that standard error must begin with no text at all.
    const char* firstLine;
  };
  const Case cases[] = {
      {"option by the start of its label",
       nullptr,
       {"--set", "Mode=pro", "--script-frames", "2"},
       0,
       ""},
      {"option number past the list",
       nullptr,
       {"--set", "Mode=7", "--script-frames", "2"},
       2,
       "nox-live: parameter \"Mode\" has no option 7; options: 0 \"Pass\", 1 \"Probe\", 2 \"Clock "
       "Env\""},
      {"keyframes, which only a render follows",
       nullptr,
       {"--set", "Mode=Pass@0,Probe@1", "--script-frames", "2"},
       2,
       "nox-live: Mode=Pass@0,Probe@1: keyframes move a value over a render's time in "
       "nox-render; nox-live takes one value"},
      {"preset with a byte-order mark",
       [](const TempDir& d) { WriteFileBytes(d / "look.preset", "\xEF\xBB\xBFMode = probe\n"); },
       {"--preset", "look.preset", "--script-frames", "2"},
       0,
       ""},
      {"preset that is a folder",
       [](const TempDir& d) { ASSERT_EQ(::mkdir((d / "looks").c_str(), 0777), 0); },
       {"--preset", "looks", "--script-frames", "2"},
       2,
       "nox-live: preset looks is a folder; name a preset file"},
      {"empty preset",
       [](const TempDir& d) { WriteFileBytes(d / "empty.preset", ""); },
       {"--preset", "empty.preset", "--script-frames", "2"},
       2,
       "nox-live: preset empty.preset is empty"},
      {"input that does not exist",
       nullptr,
       {"nope.mov", "--script-frames", "2"},
       2,
       "nox-live: cannot open input nope.mov: No such file or directory"},
      {"unknown option", nullptr, {"--colour", "red"}, 2, "nox-live: unknown option --colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.prepare) c.prepare(dir);
    // A failed ASSERT inside prepare leaves only the lambda. Without this check the case would run
    // on a folder that was never set up.
    if (::testing::Test::HasFatalFailure()) return;
    const ToolResult r = RunProbeLive(c.args, dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // With no newline, find answers npos and substr takes the whole text, so empty output gives an
    // empty line.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    // rfind with position 0 looks only at the start, which makes it a prefix test.
    EXPECT_EQ(first.rfind(c.firstLine, 0), 0u) << r.err;
    // An empty prefix matches every line, so the cases that expect silence need this stricter
    // check.
    if (c.firstLine[0] == '\0') {
      EXPECT_EQ(first, "") << r.err;
    }
  }
}

}  // namespace
}  // namespace noxtools
