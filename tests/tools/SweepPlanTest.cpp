// Which values a sweep renders and which settings are reported as doing nothing,
// read against the real plug-in's parameter table (its names, ranges and labels).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InertParameters.h"
#include "Parameters.h"
#include "SweepPlan.h"
#include "SweepStrip.h"
#include "TesselParameters.h"
#include "ToolError.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

using noxrender::ParameterTable;

std::vector<std::string> Labels(const noxrender::SweepPlan& plan) {
  std::vector<std::string> out;
  for (const auto& s : plan.steps) out.push_back(s.label);
  return out;
}

TEST(SweepPlanTest, StepsAndLabels) {
  // The numbers come from even spacing with both ends included: Size runs from 0.1 to 1, so five
  // steps lie 0.9 / 4 = 0.225 apart. Depth, Rate and the reversed Size range follow the same rule.
  struct Case {
    const char* request;
    int steps;
    std::vector<std::string> labels;
  };
  // In option order, which the ranges below rely on: None is 0, Water 5, Sparks 9 and Sand Dust
  // 10. An option range takes every option between its ends, so sand dust to Leaf Paper counts
  // down from 10 to 4 and gives seven labels, although five steps were asked for.
  const std::vector<std::string> materials = {"None",       "Auto",   "Fragment",  "Solid",
                                              "Leaf Paper", "Water",  "Viscous",   "Gas Fire",
                                              "Light",      "Sparks", "Sand Dust", "Digital"};
  const Case cases[] = {
      {"Size", 5, {"0.1", "0.325", "0.55", "0.775", "1"}},
      {"Depth", 5, {"1", "2", "3", "4", "5"}},
      {"Rate", 3, {"0", "4", "8"}},
      {"motion decay", 2, {"0", "0.99"}},  // loose spelling; the upper end is 0.99
      {"Size=0.8:0.2", 4, {"0.8", "0.6", "0.4", "0.2"}},
      {"Material", 5, materials},  // every option, whatever --steps says
      {"Render_Scale", 5, {"Auto", "Full", "75%", "50%"}},
      {"Motion_Mode", 5, {"No Motion", "Motion"}},
      {"Material=Water:Sparks", 5, {"Water", "Viscous", "Gas Fire", "Light", "Sparks"}},
      {"Material=sand dust:Leaf Paper",
       5,
       {"Sand Dust", "Sparks", "Light", "Gas Fire", "Viscous", "Water", "Leaf Paper"}},
      {"Material=2:4", 5, {"Fragment", "Solid", "Leaf Paper"}},
      {"Mask Source=alpha:green",
       5,
       {"Alpha (NoxAlpha)", "Luma Key", "Luma Key Dark", "Green Screen"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const auto plan = noxrender::PlanSweep(TesselParameterTable(), c.request, c.steps, &warnings);
    EXPECT_EQ(Labels(plan), c.labels) << c.request;
    // The message is only built when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(warnings.empty()) << c.request << ": " << warnings.front();
  }
}

TEST(SweepPlanTest, ValuesAreWhatTheHostSends) {
  std::vector<std::string> warnings;
  const auto size = noxrender::PlanSweep(TesselParameterTable(), "Size", 5, &warnings);
  // The index is the parameter's position in the plug-in's table, so inserting a parameter before
  // Size or Material changes the numbers expected here.
  EXPECT_EQ(size.index, 0u);
  EXPECT_FLOAT_EQ(size.steps.front().value, 0.1f);
  EXPECT_FLOAT_EQ(size.steps[2].value, 0.55f);
  // EXPECT_EQ compares bit for bit in effect, while EXPECT_FLOAT_EQ above allows a few units of
  // rounding. The last step therefore has to be the range's end itself.
  EXPECT_EQ(size.steps.back().value, 1.0f);  // the end exactly, not 0.1 + 4 * 0.225
  const auto water =
      noxrender::PlanSweep(TesselParameterTable(), "Material=Water:Sparks", 5, &warnings);
  EXPECT_EQ(water.index, 17u);
  EXPECT_EQ(water.steps.front().value, 5.0f);
  EXPECT_EQ(water.steps.back().value, 9.0f);
}

TEST(SweepPlanTest, EndsOutsideTheRangeAreClampedWithOneWarning) {
  struct Case {
    const char* request;
    std::vector<std::string> labels;
    const char* warning;  // empty: none
  };
  // The ends are clamped before the steps are spaced. Inertia=-5:1 becomes 0 to 1 and moves by
  // 0.25; clamping the finished steps -5, -3.5, -2, -0.5 and 1 would give 0 four times and then 1.
  // A range that just touches its limit, such as 1:2, brings no warning.
  const Case cases[] = {
      {"Size=0:2",
       {"0.1", "0.325", "0.55", "0.775", "1"},
       "--sweep Size=0:2 reaches outside its range 0.1 to 1; sweeping 0.1 to 1"},
      {"Inertia=-5:1",
       {"0", "0.25", "0.5", "0.75", "1"},
       "--sweep Inertia=-5:1 reaches outside its range 0 to 2; sweeping 0 to 1"},
      {"Inertia=1:2", {"1", "1.25", "1.5", "1.75", "2"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const auto plan = noxrender::PlanSweep(TesselParameterTable(), c.request, 5, &warnings);
    EXPECT_EQ(Labels(plan), c.labels) << c.request;
    if (c.warning[0] == '\0') {
      EXPECT_TRUE(warnings.empty()) << c.request;
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.request;
      EXPECT_EQ(warnings[0], c.warning);
    }
  }
}

TEST(SweepPlanTest, MistakesAreUsageErrors) {
  struct Case {
    const char* request;
    const char* messagePart;
  };
  // Numbers and options differ at the edges. Size=2:3 is clamped at both ends to 1, which leaves
  // nothing to sweep, whereas option -3 is refused and not clamped to 0. Option names match
  // without regard to case, so Sparks:sparks is one option, and a partial name must fit a single
  // label: luma fits two.
  const Case cases[] = {
      {"Nope", "unknown parameter \"Nope\"; valid names: Size, Depth"},
      {"Nope=0:1", "unknown parameter \"Nope\""},
      {"Size=0.5", "expected NAME=FROM:TO"},
      {"Size=:1", "expected NAME=FROM:TO"},
      {"Size=a:1", "\"a\" is not a number"},
      {"Size=2:3", "covers the single value 1"},
      {"Material=Sparks:sparks", "names a single option"},
      {"Material=Sparks:Glitter", "has no option \"Glitter\""},
      {"Material=-3:3", "parameter \"Material\" has no option -3; options: 0 \"None\""},
      {"Mask Source=luma:green", "is ambiguous: it fits \"Luma Key\" and \"Luma Key Dark\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    try {
      noxrender::PlanSweep(TesselParameterTable(), c.request, 5, &warnings);
      // This records a failure without leaving the loop, so the remaining requests are still
      // tried. An exception of another type is not caught here and fails the whole test.
      ADD_FAILURE() << c.request << " was accepted";
    } catch (const noxrender::ToolError& e) {
      EXPECT_EQ(e.exitCode(), noxrender::kExitUsage) << c.request;
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos)
          << c.request << ": " << e.what();
    }
  }
}

TEST(SweepStripTest, RowsHoldAtMostSixFrames) {
  // The expected columns fit the fewest rows of at most six, then the frames spread evenly over
  // them: 7 frames need 2 rows and so 4 columns, and 13 need 3 rows and so 5 columns.
  const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {5, 5},  {6, 6},
                                       {7, 4}, {8, 4}, {12, 6}, {13, 5}};
  for (const auto& [frames, columns] : cases) {
    EXPECT_EQ(noxrender::StripColumns(frames), columns) << frames << " frames";
  }
}

// Values of the real table with some settings by name.
noxrender::ParameterValues With(std::vector<std::pair<const char*, float>> settings) {
  const ParameterTable& table = TesselParameterTable();
  std::vector<noxrender::ResolvedSetting> resolved;
  for (const auto& [name, value] : settings) {
    noxrender::ResolvedSetting s;
    s.index = table.Find(name).index;
    s.value = value;
    resolved.push_back(s);
  }
  // The cases below count on settings that are not listed keeping their defaults. The first one,
  // for example, expects Material to be None without setting it.
  return noxrender::ValuesWith(table, resolved);
}

std::vector<uint32_t> Indices(std::vector<const char*> names) {
  std::vector<uint32_t> out;
  for (const char* n : names) out.push_back(TesselParameterTable().Find(n).index);
  return out;
}

TEST(InertParametersTest, EachCauseIsOneLine) {
  // The runs hold the values of each variant, while named lists the parameters the user asked for.
  // Only named ones may be reported: the case without debris sets Debris to 0 but does not name
  // it, and its warning lists just Material and Ground.
  struct Case {
    const char* what;
    std::vector<noxrender::ParameterValues> runs;
    std::vector<const char*> named;
    std::vector<std::string> warnings;
  };
  // Settings idle for the same reason share a line, and different reasons get separate lines.
  // Motion needs only the motion mode, while Motion_Sens and Motion_Decay also count when debris
  // falls, so they are reported apart. The full frame case shows which cause wins: Luma_Key is
  // blamed on Scope, together with Mask_Source, and not on the mask source.
  const Case cases[] = {
      {"debris settings without a material",
       {With({{"Debris", 1.0f}, {"Collide", 0.5f}})},
       {"Debris", "Collide"},
       {"Debris and Collide do nothing while Material is None"}},
      {"with a material they act",
       {With({{"Material", 9.0f}, {"Debris", 1.0f}})},
       {"Material", "Debris"},
       {}},
      {"a material without debris",
       {With({{"Material", 9.0f}, {"Debris", 0.0f}, {"Ground", 0.0f}})},
       {"Material", "Ground"},
       {"Material and Ground do nothing while Debris is 0"}},
      {"motion settings under No Motion",
       {With({{"Motion", 0.5f}, {"Motion_Sens", 0.2f}, {"Motion_Decay", 0.5f}})},
       {"Motion", "Motion_Sens", "Motion_Decay"},
       {"Motion does nothing while Motion Mode is No Motion",
        "Motion_Sens and Motion_Decay do nothing while Motion Mode is No Motion and no debris "
        "falls"}},
      // Debris breaks off where the motion field sees movement, so its sensitivity
      // counts even without the motion reveal.
      {"motion sensitivity while debris falls",
       {With({{"Motion_Sens", 0.2f}, {"Material", 9.0f}, {"Debris", 1.0f}})},
       {"Motion_Sens", "Material", "Debris"},
       {}},
      {"motion settings with Motion on",
       {With({{"Motion_Mode", 1.0f}, {"Motion", 0.5f}})},
       {"Motion_Mode", "Motion"},
       {}},
      {"mask settings over the full frame",
       {With({{"Scope", 0.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.3f}})},
       {"Scope", "Mask_Source", "Luma_Key"},
       {"Mask_Source and Luma_Key do nothing while Scope is Full Frame"}},
      {"a luma key level for the alpha mask",
       {With({{"Luma_Key", 0.3f}})},
       {"Luma_Key"},
       {"Luma_Key does nothing while Mask Source is Alpha (NoxAlpha)"}},
      {"a luma key level for the person mask",
       {With({{"Mask_Source", 6.0f}, {"Luma_Key", 0.3f}})},
       {"Mask_Source", "Luma_Key"},
       {"Luma_Key does nothing while Mask Source is Person"}},
      {"defaults that were not named", {With({})}, {}, {}},
      // A sweep warns only when the parameter does nothing in every variant.
      {"a material sweep that includes None",
       {With({{"Debris", 1.0f}}), With({{"Debris", 1.0f}, {"Material", 9.0f}})},
       {"Debris", "Material"},
       {}},
      {"a motion sweep without the mode",
       {With({{"Motion", 0.0f}}), With({{"Motion", 1.0f}})},
       {"Motion"},
       {"Motion does nothing while Motion Mode is No Motion"}},
  };
  for (const Case& c : cases) {
    // Whole lists are compared, so the number of warnings, their order and their exact wording all
    // count; an empty list means that nothing may be reported.
    EXPECT_EQ(noxrender::InertParameterWarnings(TesselParameterTable(), c.runs, Indices(c.named)),
              c.warnings)
        << c.what;
  }
}

}  // namespace
}  // namespace noxtools
