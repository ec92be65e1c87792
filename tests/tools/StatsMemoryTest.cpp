// --stats names the GPU memory the plug-in holds after the last frame, counted from the
// driver's own sizes of every object the plug-in made, the tool's own left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRun.h"

namespace noxtools {
namespace {

// The megabytes of the memory line, or -1 when there is none.
double HeldMegabytes(const std::string& err) {
  const std::string lead = "nox-render: GPU memory the plug-in holds after the last frame: ";
  const size_t at = err.find(lead);
  if (at == std::string::npos) return -1.0;
  const size_t number = at + lead.size();
  const size_t unit = err.find(" MB (", number);
  if (unit == std::string::npos) return -1.0;
  return std::stod(err.substr(number, unit - number));
}

double Held(const std::vector<std::string>& settings) {
  std::vector<std::string> args = {"--frames", "3", "--size", "320x180", "--raw-out", "--stats"};
  args.insert(args.end(), settings.begin(), settings.end());
  const ToolResult r = RunTool(args);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  return HeldMegabytes(r.err);
}

TEST(StatsMemoryTest, NamesWhatThePluginHoldsAndGrowsWithItsFeatures) {
  const double plain = Held({});
  const double everything = Held({"--set", "Material=Sparks", "--set", "Debris=1", "--set",
                                  "Motion_Mode=1", "--set", "Studio_3D=1"});
  ASSERT_GT(plain, 0.0) << "no memory line";
  // The fields alone (480 wide, eleven RGBA16F targets and more) come to well over a
  // megabyte; the output's own 320 x 180 frame buffer (0.2 MB) is the tool's.
  EXPECT_GT(plain, 1.0);
  EXPECT_GT(everything, plain + 0.5) << "the reveal and the debris hold targets of their own";
}

}  // namespace
}  // namespace noxtools
