// The 27 parameters of the Tessel effect as the object itself holds and describes
// them: the effect's nine, then the eighteen of the framework. A host stores its
// compositions by index, so the first 24 never move and later ones only append.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/tessel/ZURO_Tessel.h"

namespace {

// The expected description of one parameter. For an option the default is also the position of the
// chosen entry: Scope's 1.0 means "Person". The limits stay 0 for options and events, and the test
// does not compare them there.
struct ParamCase {
  const char* name;
  const char* display;
  int32_t type;
  float defaultValue;
  float min;  // range parameters only
  float max;
  std::vector<std::string> options;  // option parameters only
};

ParamCase Range(const char* name, const char* display, float value, float min, float max) {
  return {name, display, ffgl::kTypeStandard, value, min, max, {}};
}
ParamCase Option(const char* name, const char* display, float value,
                 std::vector<std::string> options) {
  return {name, display, ffgl::kTypeOption, value, 0.0f, 0.0f, std::move(options)};
}
ParamCase Event(const char* name, const char* display) {
  return {name, display, ffgl::kTypeEvent, 0.0f, 0.0f, 0.0f, {}};
}

// A row's position is the parameter's index: 0 to 8 are the effect's own, 9 to 26 the framework's.
// A new row therefore belongs at the end. The table is built on the first call and shared by the
// tests and the name generator.
const std::vector<ParamCase>& Expected() {
  static const std::vector<ParamCase> table = {
      Range("Size", "Size", 0.42f, 0.1f, 1.0f),
      Range("Depth", "Depth", 4.0f, 1.0f, 5.0f),
      Range("Split", "Split", 0.78f, 0.0f, 1.0f),
      Range("Shift", "Shift", 0.35f, 0.0f, 1.0f),
      Range("Zoom", "Zoom", 0.25f, 0.0f, 1.0f),
      Range("Rate", "Rate", 1.2f, 0.0f, 8.0f),
      Range("Border", "Border", 0.6f, 0.0f, 1.0f),
      Range("Volume_3D", "Volume 3D", 0.0f, 0.0f, 1.0f),
      Range("Mix", "Mix", 1.0f, 0.0f, 1.0f),
      Option("Motion_Mode", "Motion Mode", 0.0f, {"No Motion", "Motion"}),
      Range("Motion", "Motion", 1.0f, 0.0f, 1.0f),
      Range("Motion_Sens", "Motion Sens", 0.6f, 0.0f, 1.0f),
      Range("Motion_Decay", "Motion Decay", 0.92f, 0.0f, 0.99f),
      Range("Studio_3D", "Studio 3D", 0.0f, 0.0f, 1.0f),
      Range("Debris", "Debris", 0.35f, 0.0f, 1.0f),
      Range("Collide", "Collide", 1.0f, 0.0f, 1.0f),
      Range("Ground", "Ground", 1.0f, 0.0f, 1.0f),
      Option("Material", "Material", 0.0f,
             {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
              "Light", "Sparks", "Sand Dust", "Digital"}),
      Range("Edge_Smooth", "Edge Smooth", 0.8f, 0.0f, 1.0f),
      Range("Inertia", "Inertia", 1.0f, 0.0f, 2.0f),
      Option("Scope", "Scope", 1.0f, {"Full Frame", "Person"}),
      Option("Mask_Source", "Mask Source", 0.0f,
             {"Alpha (NoxAlpha)", "Luma Key", "Luma Key Dark", "Green Screen", "Blue Screen",
              "Background", "Person"}),
      Range("Luma_Key", "Luma Key", 0.12f, 0.0f, 1.0f),
      Option("Render_Scale", "Render Scale", 0.0f, {"Auto", "Full", "75%", "50%"}),
      Range("Key_Softness", "Key Softness", 0.2f, 0.0f, 1.0f),
      Event("Learn_Background", "Learn Background"),
      Option("Show_Mask", "Show Mask", 0.0f, {"Off", "Mask"}),
  };
  return table;
}

class TesselParameterTest : public ::testing::TestWithParam<size_t> {};

TEST_P(TesselParameterTest, MatchesTheTable) {
  const size_t index = GetParam();
  const ParamCase& c = Expected()[index];
  ZURO_Tessel effect;
  // The row index is used on the effect's list next, so a list of another length has to stop the
  // test first.
  ASSERT_EQ(effect.Params().size(), Expected().size());
  const auto& param = effect.Params()[index];
  EXPECT_EQ(param->GetName(), c.name);
  EXPECT_EQ(param->GetType(), c.type);
  // Both sides are floats from the same decimal, so exact equality is intended and no tolerance is
  // needed.
  EXPECT_EQ(param->GetValue(), c.defaultValue) << "the nearest float of the default";
  // The value comes back in the parameter's own range, not scaled to 0..1: Rate, which runs from 0
  // to 8, answers 1.2 and not 0.15.
  EXPECT_EQ(effect.GetFloatParameter(static_cast<uint32_t>(index)), c.defaultValue);

  // The lookup answers a pointer, so a missing record must end the test before its fields are
  // read.
  const ParamInfo* info = effect.FindParamInfo(static_cast<uint32_t>(index));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->index, index);
  EXPECT_EQ(info->name, c.name) << "the record keeps the GLSL name";
  EXPECT_EQ(info->displayName, c.display);
  EXPECT_EQ(info->type, c.type);
  EXPECT_EQ(info->defaultValue, c.defaultValue);
  EXPECT_EQ(info->pendingEvents, 0u) << "display names are set without an event";

  if (c.type == ffgl::kTypeStandard) {
    // The cast gives null when the object is of another class. A matching type number alone would
    // not prove that it has a range to read.
    auto range = std::dynamic_pointer_cast<ffglqs::ParamRange>(param);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->GetRange().min, c.min);
    EXPECT_EQ(range->GetRange().max, c.max);
    // The limits are held twice, in the parameter and in its record, and the two must agree.
    EXPECT_EQ(info->min, c.min);
    EXPECT_EQ(info->max, c.max);
  } else if (c.type == ffgl::kTypeEvent) {
    // Pressed for one frame: the value falls back to 0 after the frame that saw it.
    EXPECT_TRUE(std::dynamic_pointer_cast<ffglqs::ParamTrigger>(param));
  } else {
    auto option = std::dynamic_pointer_cast<ffglqs::ParamOption>(param);
    ASSERT_TRUE(option);
    ASSERT_EQ(option->GetOptions().size(), c.options.size());
    // The loop below indexes both lists by the table's length, so both lengths must be settled
    // first.
    ASSERT_EQ(info->elements.size(), c.options.size());
    for (size_t i = 0; i < c.options.size(); ++i) {
      EXPECT_EQ(option->GetOptions()[i].name, c.options[i]);
      // An entry's value is its position, for example 3 for "Green Screen" in Mask_Source, the
      // number MaskModeFor takes for that key. Inserting an entry in the middle would renumber
      // those behind it.
      EXPECT_EQ(option->GetOptions()[i].value, static_cast<float>(i));
      EXPECT_EQ(info->elements[i].name, c.options[i]);
      EXPECT_EQ(info->elements[i].value, static_cast<float>(i));
    }
    EXPECT_EQ(option->GetCurrentOptionName(), c.options[static_cast<size_t>(c.defaultValue)]);
  }
}

// The range excludes its end, so it runs over 0 to 26. The 27 is written out: a row added to the
// table is not tested until this number grows with it.
INSTANTIATE_TEST_SUITE_P(Parameters, TesselParameterTest, ::testing::Range<size_t>(0, 27),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // Gives names such as "7_Volume_3D". The index shows the position that
                           // broke, and underscores are allowed in test names where the spaces of
                           // a display name are not.
                           return std::to_string(info.param) + "_" + Expected()[info.param].name;
                         });

TEST(TesselObjectTest, SwitchesAndInputs) {
  ZURO_Tessel effect;
  EXPECT_EQ(effect.ParamInfos().size(), 27u);
  EXPECT_EQ(effect.AutoMaterial(), 9);
  EXPECT_TRUE(effect.MotionEnabled());
  EXPECT_TRUE(effect.MotionReveal());
  EXPECT_TRUE(effect.GenericInertia());
  // The minimum and the maximum are both 1, so the effect takes exactly one input.
  EXPECT_EQ(effect.MinInputs(), 1);
  EXPECT_EQ(effect.MaxInputs(), 1);
}

TEST(TesselObjectTest, EveryParameterIsAUniformOfItsName) {
  ZURO_Tessel effect;
  const std::string source = effect.BuildFragmentSource("");
  // One declaration per parameter, in table order. Options are floats like ranges, since their
  // value is the entry's position; the event alone is a bool.
  std::string declarations;
  for (const ParamCase& c : Expected())
    declarations += std::string(c.type == ffgl::kTypeEvent ? "uniform bool " : "uniform float ") +
                    c.name + ";\n";
  // The sizes are unsigned: with a shorter source the subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(source.size(), declarations.size());
  // The declarations must be the last thing in the source. What stands before them is not compared
  // here.
  EXPECT_EQ(source.substr(source.size() - declarations.size()), declarations);
}

// The second object is built while the first is alive, so state carried from one construction into
// the next, such as a parameter registered twice, would show as a difference.
TEST(TesselObjectTest, TwoObjectsDescribeIdenticalParameterLists) {
  ZURO_Tessel prototype;
  ZURO_Tessel instance;
  // The loop runs to the first list's length and indexes both, so they must be equally long.
  ASSERT_EQ(prototype.ParamInfos().size(), instance.ParamInfos().size());
  for (size_t i = 0; i < prototype.ParamInfos().size(); ++i) {
    const ParamInfo& a = prototype.ParamInfos()[i];
    const ParamInfo& b = instance.ParamInfos()[i];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.displayName, b.displayName);
    EXPECT_EQ(a.defaultValue, b.defaultValue);
    EXPECT_EQ(a.min, b.min);
    EXPECT_EQ(a.max, b.max);
    // Comparing the counts is enough here, since MatchesTheTable checks each entry's name and
    // value.
    EXPECT_EQ(a.elements.size(), b.elements.size());
  }
  EXPECT_EQ(prototype.FragmentCode(), instance.FragmentCode());
}

}  // namespace
