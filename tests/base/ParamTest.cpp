// Parameter objects and the host-facing parameter operations of the plug-in base:
// option semantics, registration records, display texts and refused indices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "BaseTestEffects.h"
#include "base/Param.h"

namespace {

using basetest::KindsEffect;
using basetest::SmallEffect;

// Checks parameter objects directly and through the small test effects, so one rule is tested both
// in the object and at the host-facing setter, getter and display. The table-driven tests pair a
// case struct, holding what is sent and what must be read back, with a TEST_P body that runs once
// per row; the row's name becomes the end of the test's name. Each test body builds its own effect
// or parameter, so no value carries over from one case to the next.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One value sent to a three-option parameter and everything that must be readable afterwards. The
// stored number and the selected option are checked separately because they can differ: 1.75 is
// stored as 1.75 but selects option 1.
struct OptionCase {
  const char* name;
  float sent;
  float stored;
  const char* option;
  // The value attached to the selected option, not its number: option 1 carries 20.
  float optionValue;
};

class OptionValueTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionValueTest, SelectsTheOptionAndStoresTheValue) {
  const OptionCase& c = GetParam();
  // The attached values 10, 20 and 30 differ from the option numbers 0, 1 and 2, so mixing up the
  // two fails the test.
  auto option =
      ffglqs::ParamOption::Create("B", {{"Zero", 10.0f}, {"One", 20.0f}, {"Two", 30.0f}}, 1.0f);
  // Starting on "One" keeps two outcomes apart: a refused value leaves "One" selected, while an
  // out-of-range value falls to "Zero".
  ASSERT_EQ(option->GetCurrentOptionName(), "One");
  option->SetValue(c.sent);
  EXPECT_EQ(option->GetValue(), c.stored);
  EXPECT_FALSE(std::isnan(option->GetValue()));
  EXPECT_EQ(option->GetCurrentOptionName(), c.option);
  EXPECT_EQ(option->GetCurrentOptionValue(), c.optionValue);

  // The same through the host-facing setter and getter.
  SmallEffect effect;
  // The setter reports success for every row, including the non-finite ones that leave the stored
  // value as it was. Index 1 is option "B", which also starts at 1.
  ASSERT_EQ(effect.SetFloatParameter(1, c.sent), FF_SUCCESS);
  EXPECT_EQ(effect.GetFloatParameter(1), c.stored);
  // GetParam returns the general parameter type, so a cast is needed to reach the option's name.
  // The assertion after it stops the test before a null pointer is used.
  auto registered = std::dynamic_pointer_cast<ffglqs::ParamOption>(effect.GetParam("B"));
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->GetCurrentOptionName(), c.option);
}

// The number is truncated toward zero and then checked against the count of three. 2.999 becomes 2
// and is kept as sent; 3.0 becomes 3, which is out of range, so 0 is stored. -0.5 truncates to 0
// and is valid, so -0.5 itself stays stored, while -1 is out of range. The 1e30 rows matter
// because converting a float that does not fit into an integer is undefined in C++, so the range
// has to be checked before any such conversion.
INSTANTIATE_TEST_SUITE_P(
    Values, OptionValueTest,
    ::testing::Values(OptionCase{"Two", 2.0f, 2.0f, "Two", 30.0f},
                      OptionCase{"FractionKeepsTheSentValue", 1.75f, 1.75f, "One", 20.0f},
                      OptionCase{"JustBelowTheCount", 2.999f, 2.999f, "Two", 30.0f},
                      OptionCase{"Zero", 0.0f, 0.0f, "Zero", 10.0f},
                      OptionCase{"EqualToTheCount", 3.0f, 0.0f, "Zero", 10.0f},
                      OptionCase{"Seven", 7.0f, 0.0f, "Zero", 10.0f},
                      OptionCase{"MinusOne", -1.0f, 0.0f, "Zero", 10.0f},
                      OptionCase{"MinusHalfTruncatesToZero", -0.5f, -0.5f, "Zero", 10.0f},
                      // Not finite: refused, the option chosen last stays.
                      OptionCase{"NaNKeepsTheLastOption", kNaN, 1.0f, "One", 20.0f},
                      OptionCase{"PlusInfinityKeepsTheLastOption", kInf, 1.0f, "One", 20.0f},
                      OptionCase{"MinusInfinityKeepsTheLastOption", -kInf, 1.0f, "One", 20.0f},
                      OptionCase{"Huge", 1e30f, 0.0f, "Zero", 10.0f},
                      OptionCase{"HugeNegative", -1e30f, 0.0f, "Zero", 10.0f}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// A default given at creation and the state it must lead to, for a parameter with two options.
struct OptionDefaultCase {
  const char* name;
  float defaultOption;
  float stored;
  const char* option;
};

class OptionDefaultTest : public ::testing::TestWithParam<OptionDefaultCase> {};

// At creation there is no earlier value to keep, so a NaN default ends at option 0 instead of
// leaving a previous choice. An out-of-range default, 5 with two options, ends there too, as it
// would through the setter.
TEST_P(OptionDefaultTest, CreationFollowsTheSetterRule) {
  const OptionDefaultCase& c = GetParam();
  auto option = ffglqs::ParamOption::Create("B", {{"Zero", 0.0f}, {"One", 1.0f}}, c.defaultOption);
  EXPECT_EQ(option->GetValue(), c.stored);
  EXPECT_EQ(option->GetCurrentOptionName(), c.option);
  EXPECT_EQ(option->GetType(), ffgl::kTypeOption);
}

INSTANTIATE_TEST_SUITE_P(Defaults, OptionDefaultTest,
                         ::testing::Values(OptionDefaultCase{"InRange", 1.0f, 1.0f, "One"},
                                           OptionDefaultCase{"OutOfRange", 5.0f, 0.0f, "Zero"},
                                           OptionDefaultCase{"NaN", kNaN, 0.0f, "Zero"}),
                         [](const ::testing::TestParamInfo<OptionDefaultCase>& info) {
                           return std::string(info.param.name);
                         });

// The range 0 to 1 given at creation does not limit what is stored. Exact comparison is right here
// because the float comes back unchanged.
TEST(ParamTest, RangeValuesAreStoredUnclamped) {
  auto range = ffglqs::ParamRange::Create("A", 0.5f, {0.0f, 1.0f});
  EXPECT_EQ(range->GetType(), ffgl::kTypeStandard);
  for (float v : {-3.0f, 7.5f, 1e30f, -1e30f}) {
    range->SetValue(v);
    EXPECT_EQ(range->GetValue(), v);
  }
}

// A host value that is not finite never replaces a finite one: the last finite value
// stays, and the registered default when the host has sent none.
TEST(ParamTest, ValuesThatAreNotFiniteKeepTheLastFiniteOne) {
  auto range = ffglqs::ParamRange::Create("A", 0.5f, {0.0f, 1.0f});
  for (float bad : {kNaN, kInf, -kInf}) {
    range->SetValue(bad);
    EXPECT_EQ(range->GetValue(), 0.5f) << "default kept for " << bad;
  }
  range->SetValue(0.8f);
  // With 0.8 stored, a bad value must leave 0.8 and not bring back the default 0.5.
  for (float bad : {kNaN, kInf, -kInf}) {
    range->SetValue(bad);
    EXPECT_EQ(range->GetValue(), 0.8f) << "last value kept for " << bad;
  }
}

// What acts is what the host is told: an option's uniform and pipeline value is the
// number of the option it selects, by the same truncation rule.
TEST(ParamTest, OptionEffectiveValueIsTheSelectedOption) {
  // EffectiveValue is the whole option number even where the stored value has a fraction: sending
  // 1.5 gives 1. Sending 4 equals the count of four options and falls back to 0.
  auto option =
      ffglqs::ParamOption::Create("B", {{"Auto", 0}, {"Full", 1}, {"75%", 2}, {"50%", 3}}, 0.0f);
  const struct {
    float sent;
    float effective;
    const char* name;
  } table[] = {{1.5f, 1.0f, "Full"},  {3.5f, 3.0f, "50%"},  {2.0f, 2.0f, "75%"},
               {0.99f, 0.0f, "Auto"}, {4.0f, 0.0f, "Auto"}, {-0.5f, 0.0f, "Auto"}};
  for (const auto& row : table) {
    option->SetValue(row.sent);
    EXPECT_EQ(option->EffectiveValue(), row.effective) << row.sent;
    EXPECT_EQ(option->GetCurrentOptionName(), row.name) << row.sent;
  }
}

// A default and range as registered; the same default must appear in the host's record and in the
// getter.
struct RangeRecordCase {
  const char* name;
  float value;
  float min;
  float max;
};

class RangeRecordTest : public ::testing::TestWithParam<RangeRecordCase> {};

// The host is told the parameter's own default and range, not one clamped to 0..1.
TEST_P(RangeRecordTest, RecordCarriesTheUnclampedDefaultAndTheRange) {
  const RangeRecordCase& c = GetParam();
  // A local class cannot use the variables of the function around it, so the case is handed in
  // through the constructor. Its single parameter gets index 0.
  struct OneRange : ffglqs::Effect {
    explicit OneRange(const RangeRecordCase& c) : ffglqs::Effect(false) {
      AddParam(ffglqs::ParamRange::Create("R", c.value, {c.min, c.max}));
    }
    FFResult Render(const ffgl::ProcessOpenGLData*) override { return FF_SUCCESS; }
  } effect(c);
  // The record exists as soon as the constructor has run; no GL set-up is needed.
  const ParamInfo* info = effect.FindParamInfo(0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "R");
  EXPECT_EQ(info->type, ffgl::kTypeStandard);
  EXPECT_EQ(info->defaultValue, c.value);
  EXPECT_EQ(info->min, c.min);
  EXPECT_EQ(info->max, c.max);
  EXPECT_EQ(effect.GetFloatParameter(0), c.value);
}

// Clamping to 0..1 would turn 2.5 into 1 and -2 into 0, so those two rows detect it. 0.7 passes
// either way and covers the ordinary case.
INSTANTIATE_TEST_SUITE_P(Ranges, RangeRecordTest,
                         ::testing::Values(RangeRecordCase{"AboveOne", 2.5f, 0.0f, 5.0f},
                                           RangeRecordCase{"InsideUnit", 0.7f, 0.0f, 1.0f},
                                           RangeRecordCase{"Negative", -2.0f, -4.0f, 4.0f}),
                         [](const ::testing::TestParamInfo<RangeRecordCase>& info) {
                           return std::string(info.param.name);
                         });

// The host picks an option by sending a number, so each element's value must be its position in
// the list.
TEST(ParamTest, OptionRecordListsTheOptionsByNameWithTheirIndices) {
  SmallEffect effect;
  const ParamInfo* info = effect.FindParamInfo(1);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "B");
  EXPECT_EQ(info->type, ffgl::kTypeOption);
  EXPECT_EQ(info->defaultValue, 1.0f);
  // Fatal on mismatch, because the loop below indexes three elements.
  ASSERT_EQ(info->elements.size(), 3u);
  const char* names[] = {"Zero", "One", "Two"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(info->elements[i].name, names[i]);
    EXPECT_EQ(info->elements[i].value, static_cast<float>(i)) << "not the option's own value";
  }
  // There is one record per parameter, which lets a host index address both lists.
  EXPECT_EQ(effect.Params().size(), effect.ParamInfos().size());
}

TEST(ParamTest, GetParamFindsTheExactName) {
  SmallEffect effect;
  // Comparing the shared pointers checks identity: the lookup hands out the registered object, not
  // a copy.
  EXPECT_EQ(effect.GetParam("A"), effect.Params()[0]);
  EXPECT_EQ(effect.GetParam("B"), effect.Params()[1]);
  // A lookup that ignored case would find "a", one that accepted partial matches could find "AB"
  // or the empty name. All three must give null.
  EXPECT_EQ(effect.GetParam("a"), nullptr);
  EXPECT_EQ(effect.GetParam("AB"), nullptr);
  EXPECT_EQ(effect.GetParam(""), nullptr);
}

TEST(ParamTest, OtherKindsRegisterTheirRecords) {
  KindsEffect effect;
  // kKinds is the number of parameters, so it is also the first invalid index. The fatal check
  // comes before the records are dereferenced.
  ASSERT_EQ(effect.ParamInfos().size(), static_cast<size_t>(basetest::kKinds));
  EXPECT_EQ(effect.FindParamInfo(basetest::kFlag)->type, ffgl::kTypeBoolean);
  EXPECT_EQ(effect.FindParamInfo(basetest::kFlag)->defaultValue, 1.0f);
  EXPECT_EQ(effect.FindParamInfo(basetest::kFire)->type, ffgl::kTypeEvent);
  EXPECT_EQ(effect.FindParamInfo(basetest::kCaption)->type, ffgl::kTypeText);
  EXPECT_EQ(effect.FindParamInfo(basetest::kCaption)->defaultText, "hello");
  const ParamInfo* image = effect.FindParamInfo(basetest::kImage);
  EXPECT_EQ(image->type, ffgl::kTypeFile);
  EXPECT_EQ(image->defaultText, "a.png");
  // The comparison includes the order of the extensions. The extra parentheses keep the comma
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ(image->fileExtensions, (std::vector<std::string>{"png", "jpg"}));
}

TEST(ParamTest, TextParametersTakeTextOnly) {
  KindsEffect effect;
  EXPECT_EQ(effect.SetTextParameter(basetest::kCaption, "new text"), FF_SUCCESS);
  EXPECT_STREQ(effect.GetTextParameter(basetest::kCaption), "new text");
  EXPECT_EQ(effect.SetTextParameter(basetest::kCaption, nullptr), FF_SUCCESS);
  EXPECT_STREQ(effect.GetTextParameter(basetest::kCaption), "") << "null counts as empty";
  EXPECT_EQ(effect.SetTextParameter(basetest::kImage, "b.jpg"), FF_SUCCESS);
  EXPECT_STREQ(effect.GetTextParameter(basetest::kImage), "b.jpg");

  // A numeric parameter refuses text in both directions, and so does the index one past the end.
  // FailPointer() is a marker compared by address and is not text to read.
  EXPECT_EQ(effect.SetTextParameter(basetest::kLevel, "x"), FF_FAIL);
  EXPECT_EQ(effect.GetTextParameter(basetest::kLevel), FailPointer());
  EXPECT_EQ(effect.SetTextParameter(basetest::kKinds, "x"), FF_FAIL);
  EXPECT_EQ(effect.GetTextParameter(basetest::kKinds), FailPointer());
}

struct IndexCase {
  const char* name;
  uint32_t index;
};

class OutOfRangeIndexTest : public ::testing::TestWithParam<IndexCase> {};

// Every host-facing operation must refuse the index, and both real parameters must still hold
// their defaults, 2.5 and 1, afterwards.
TEST_P(OutOfRangeIndexTest, IsRefusedAndChangesNothing) {
  SmallEffect effect;
  const uint32_t index = GetParam().index;
  EXPECT_EQ(effect.SetFloatParameter(index, 0.25f), FF_FAIL);
  // A float result has no room for an error code, so a refused read gives 0.
  EXPECT_EQ(effect.GetFloatParameter(index), 0.0f);
  EXPECT_EQ(effect.GetParameterDisplay(index), FailPointer());
  EXPECT_EQ(effect.GetTextParameter(index), FailPointer());
  EXPECT_EQ(effect.SetTextParameter(index, "x"), FF_FAIL);
  EXPECT_EQ(effect.GetFloatParameter(0), 2.5f);
  EXPECT_EQ(effect.GetFloatParameter(1), 1.0f);
}

// SmallEffect has two parameters, so 2 is the first bad index. The largest 32-bit value catches a
// check written as index + 1 <= count, where the sum would wrap to 0 and pass.
INSTANTIATE_TEST_SUITE_P(Indices, OutOfRangeIndexTest,
                         ::testing::Values(IndexCase{"Count", 2}, IndexCase{"Large", 1000},
                                           IndexCase{"Maximum", 0xFFFFFFFFu}),
                         [](const ::testing::TestParamInfo<IndexCase>& info) {
                           return std::string(info.param.name);
                         });

// A value for parameter 0 and the exact text the host must get for it.
struct DisplayCase {
  const char* name;
  float value;
  const char* text;
};

class ParameterDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ParameterDisplayTest, ShowsAtMostSixteenCharactersOfPercentF) {
  const DisplayCase& c = GetParam();
  SmallEffect effect;
  ASSERT_EQ(effect.SetFloatParameter(0, c.value), FF_SUCCESS);
  const char* text = effect.GetParameterDisplay(0);
  // These checks are fatal because the string comparison below would read through the pointer.
  ASSERT_NE(text, FailPointer());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, c.text);
  EXPECT_LE(std::strlen(text), 16u);
}

// The text is cut, not rounded, after sixteen characters. 1e9 prints as 1000000000.000000, which
// is seventeen, so one zero goes. 123456789 has no exact float; the nearest is 123456792, whose
// text is exactly sixteen long. The largest float has 39 digits before the point, so only its
// first sixteen remain and the magnitude can no longer be read from the text.
INSTANTIATE_TEST_SUITE_P(
    Values, ParameterDisplayTest,
    ::testing::Values(DisplayCase{"Half", 0.5f, "0.500000"},
                      DisplayCase{"Billion", 1e9f, "1000000000.00000"},
                      DisplayCase{"ExactlySixteen", 123456789.0f, "123456792.000000"},
                      DisplayCase{"Negative", -2.25f, "-2.250000"},
                      DisplayCase{"TenBillion", 1e10f, "10000000000.0000"},
                      DisplayCase{"Largest", std::numeric_limits<float>::max(), "3402823466385288"},
                      // Refused: the display shows the value kept, the default here.
                      DisplayCase{"InfinityShowsTheKeptValue", kInf, "2.500000"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

// Each instance answers in a buffer of its own: two outputs' threads asking at once
// never write into the text the other is reading. An instance's next answer replaces
// its last one whole.
TEST(ParamTest, DisplayBufferIsPerInstance) {
  SmallEffect first;
  SmallEffect second;
  ASSERT_EQ(first.SetFloatParameter(0, 1e9f), FF_SUCCESS);
  ASSERT_EQ(second.SetFloatParameter(0, 0.5f), FF_SUCCESS);
  const char* a = first.GetParameterDisplay(0);
  const char* b = second.GetParameterDisplay(0);
  EXPECT_NE(a, b);
  EXPECT_STREQ(a, "1000000000.00000") << "the other instance's answer leaves this one alone";
  EXPECT_STREQ(b, "0.500000");
  ASSERT_EQ(first.SetFloatParameter(0, 0.5f), FF_SUCCESS);
  // The second answer comes back at the same address, so the pointer held in a now shows the new
  // text. A caller that needs the old text has to copy it before asking again.
  EXPECT_EQ(first.GetParameterDisplay(0), a);
  EXPECT_STREQ(a, "0.500000") << "the shorter text leaves no tail of the longer one";
}

// The value sent is whole, so the stored value and the option's number are the same here. Text and
// file parameters have no number to show and give the fail marker.
TEST(ParamTest, DisplayOfOptionShowsItsNumberAndTextKindsFail) {
  SmallEffect effect;
  ASSERT_EQ(effect.SetFloatParameter(1, 2.0f), FF_SUCCESS);
  EXPECT_STREQ(effect.GetParameterDisplay(1), "2.000000");
  KindsEffect kinds;
  EXPECT_EQ(kinds.GetParameterDisplay(basetest::kCaption), FailPointer());
  EXPECT_EQ(kinds.GetParameterDisplay(basetest::kImage), FailPointer());
  EXPECT_STREQ(kinds.GetParameterDisplay(basetest::kFlag), "1.000000");
}

}  // namespace
