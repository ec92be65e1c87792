// nox-live on opaque footage, in a real window under Xvfb: the advice that names a
// Mask Source follows the panel's settings and reaches standard error once per input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoBackdrop.h"
#include "DemoClip.h"
#include "Png.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

const char kAdvice[] = "nox-live: warning: the input is opaque";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

ToolResult Live(std::vector<std::string> args) {
  TempDir dir;
  // A still photo of the performer on a textured stage.
  noxrender::WritePng(dir / "photo.png",
                      noxrender::OnBackdrop(noxrender::RenderDemoFrame(160, 90, 0.8),
                                            noxrender::DemoBackdrop::kStage, 0.8),
                      /*withAlpha=*/false);
  std::vector<std::string> all = {"-a",     "-s",     "-screen 0 1280x800x24", NOX_LIVE_PATH,
                                  "--size", "160x90", "--script-frames",       "2"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/xvfb-run", all, "", dir.path());
}

TEST(LiveAdvice, SaidOnceWhenTheSettingsLeaveOpaqueFootageWithoutAnOutline) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* remedy;  // empty: no advice
  } cases[] = {
      {"stage with debris",
       {"--demo-backdrop", "stage", "--set", "Material=Sparks", "--set", "Debris=1"},
       "try Mask Source \"Background\" (static camera: press Learn Background when the stage "
       "is empty; with a moving camera, changing light or a busy backdrop, Mask Source "
       "\"Person\")"},
      // Shown while it holds: a change in the panel brings it up in the middle of a run.
      {"switched to Alpha in the panel",
       {"--demo-backdrop", "green", "--set", "Mask Source=Green Screen", "--script-set",
        "Mask Source=0"},
       "try Mask Source \"Green Screen\" (green backdrop)"},
      // A still cannot use Background: nox-live says so and names what can.
      {"a photo with Background",
       {"photo.png", "--set", "Mask Source=Background"},
       "finds no subject and the body features do nothing; try Mask Source \"Person\" (a "
       "still picture with no plain surround: Person finds a performer in any picture"},
      {"transparent demo", {"--set", "Material=Sparks", "--set", "Debris=1"}, ""},
      {"another plug-in", {"--demo-backdrop", "stage", "--plugin", ProbePluginPath()}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult r = Live(c.args);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    if (*c.remedy == '\0') {
      EXPECT_EQ(Count(r.err, kAdvice), 0u) << r.err;
    } else {
      EXPECT_EQ(Count(r.err, kAdvice), 1u) << r.err;
      EXPECT_NE(r.err.find(c.remedy), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace noxtools
