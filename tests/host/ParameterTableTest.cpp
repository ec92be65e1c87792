// The 27 parameters as a host lists them: the effect's nine followed by the eighteen
// framework parameters (the last three appended after the 24 a host may have stored), with names,
// display names, kinds, defaults, ranges and option labels, read through the prototype and through
// an instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FFGLTypes.h"
#include "InstanceFixture.h"
#include "ParameterRecord.h"
#include "PluginLibrary.h"

namespace {

using hostkit::ParameterRecord;
using hostkit::PluginLibrary;
using hosttest::InstanceTest;

// One expected row. Its position in the table is the parameter's index: ExpectTable compares
// record i with row i, and NewInstanceHoldsTheDefaults asks the instance for parameter i, so a row
// inserted in the middle shifts every later expectation.
struct ExpectedParameter {
  const char* name;
  const char* displayName;
  int32_t type;
  float defaultValue;
  float min;
  float max;
  // Left empty for range and event rows, where ExpectRecord does not read it.
  std::vector<std::string> options;  // option labels, values 0, 1, 2, ...
};

constexpr int32_t kRange = ffgl::kTypeStandard;
constexpr int32_t kOption = ffgl::kTypeOption;

// Option records keep the record's own range {0, 1}; only range parameters register one.
const std::vector<ExpectedParameter>& Expected() {
  // Built on the first call and shared by all later ones, so the references that callers take into
  // it stay valid.
  static const std::vector<ExpectedParameter> table = {
      {"Size", "Size", kRange, 0.42f, 0.1f, 1.0f, {}},
      {"Depth", "Depth", kRange, 4.0f, 1.0f, 5.0f, {}},
      {"Split", "Split", kRange, 0.78f, 0.0f, 1.0f, {}},
      {"Shift", "Shift", kRange, 0.35f, 0.0f, 1.0f, {}},
      {"Zoom", "Zoom", kRange, 0.25f, 0.0f, 1.0f, {}},
      {"Rate", "Rate", kRange, 1.2f, 0.0f, 8.0f, {}},
      {"Border", "Border", kRange, 0.6f, 0.0f, 1.0f, {}},
      {"Volume_3D", "Volume 3D", kRange, 0.0f, 0.0f, 1.0f, {}},
      {"Mix", "Mix", kRange, 1.0f, 0.0f, 1.0f, {}},
      {"Motion_Mode", "Motion Mode", kOption, 0.0f, 0.0f, 1.0f, {"No Motion", "Motion"}},
      {"Motion", "Motion", kRange, 1.0f, 0.0f, 1.0f, {}},
      {"Motion_Sens", "Motion Sens", kRange, 0.6f, 0.0f, 1.0f, {}},
      {"Motion_Decay", "Motion Decay", kRange, 0.92f, 0.0f, 0.99f, {}},
      {"Studio_3D", "Studio 3D", kRange, 0.0f, 0.0f, 1.0f, {}},
      {"Debris", "Debris", kRange, 0.35f, 0.0f, 1.0f, {}},
      {"Collide", "Collide", kRange, 1.0f, 0.0f, 1.0f, {}},
      {"Ground", "Ground", kRange, 1.0f, 0.0f, 1.0f, {}},
      {"Material",
       "Material",
       kOption,
       0.0f,
       0.0f,
       1.0f,
       {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
        "Sparks", "Sand Dust", "Digital"}},
      {"Edge_Smooth", "Edge Smooth", kRange, 0.8f, 0.0f, 1.0f, {}},
      {"Inertia", "Inertia", kRange, 1.0f, 0.0f, 2.0f, {}},
      {"Scope", "Scope", kOption, 1.0f, 0.0f, 1.0f, {"Full Frame", "Person"}},
      {"Mask_Source",
       "Mask Source",
       kOption,
       0.0f,
       0.0f,
       1.0f,
       {"Alpha (NoxAlpha)", "Luma Key", "Luma Key Dark", "Green Screen", "Blue Screen",
        "Background", "Person"}},
      {"Luma_Key", "Luma Key", kRange, 0.12f, 0.0f, 1.0f, {}},
      {"Render_Scale", "Render Scale", kOption, 0.0f, 0.0f, 1.0f, {"Auto", "Full", "75%", "50%"}},
      {"Key_Softness", "Key Softness", kRange, 0.2f, 0.0f, 1.0f, {}},
      {"Learn_Background", "Learn Background", ffgl::kTypeEvent, 0.0f, 0.0f, 1.0f, {}},
      {"Show_Mask", "Show Mask", kOption, 0.0f, 0.0f, 1.0f, {"Off", "Mask"}},
  };
  return table;
}

// Compares one record field by field. EXPECT lines let the remaining checks run, but a failed
// ASSERT on the element count returns from this function only: the usage, visibility and group
// checks are skipped for that record, and ExpectTable still moves on to the next.
void ExpectRecord(const ParameterRecord& actual, const ExpectedParameter& expected,
                  bool withDisplayName) {
  EXPECT_EQ(actual.name, expected.name);
  if (withDisplayName) {
    EXPECT_EQ(actual.displayName, expected.displayName);
  }
  EXPECT_EQ(actual.type, expected.type);
  // Exact float equality with no tolerance, here and for the range: a default computed in another
  // way that lands one bit off 0.42f fails.
  EXPECT_EQ(actual.defaultValue, expected.defaultValue) << "default";
  EXPECT_EQ(actual.min, expected.min) << "range minimum";
  EXPECT_EQ(actual.max, expected.max) << "range maximum";
  // Only option rows take this branch. The event row, Learn_Background, goes to the other one with
  // the ranges and must also carry a single unnamed element.
  if (expected.type == kOption) {
    // Must stop here on a mismatch, since the loop below indexes the actual elements by the
    // expected count.
    ASSERT_EQ(actual.elements.size(), expected.options.size()) << "option count";
    for (size_t e = 0; e < expected.options.size(); ++e) {
      SCOPED_TRACE("option " + std::to_string(e));
      EXPECT_EQ(actual.elements[e].name, expected.options[e]);
      // An option's value is its position in the list: "Luma Key Dark", third in Mask_Source, must
      // have value 2.
      EXPECT_EQ(actual.elements[e].value, float(e));
    }
  } else {
    // Numeric records carry one unnamed element of value 0.
    ASSERT_EQ(actual.elements.size(), 1u) << "element count";
    EXPECT_EQ(actual.elements[0].name, "");
    EXPECT_EQ(actual.elements[0].value, 0.0f);
  }
  EXPECT_EQ(actual.usage, 0u);
  EXPECT_TRUE(actual.visible);
  EXPECT_EQ(actual.group, "");
}

void ExpectTable(const std::vector<ParameterRecord>& records, bool withDisplayNames) {
  // With the sizes equal, the loop can use one index for both lists without running past the end
  // of the table.
  ASSERT_EQ(records.size(), Expected().size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i) + " (" + Expected()[i].name + ")");
    EXPECT_EQ(records[i].index, i);
    ExpectRecord(records[i], Expected()[i], withDisplayNames);
  }
}

TEST_F(InstanceTest, PrototypeListsAllParameters) {
  std::vector<ParameterRecord> records;
  std::string error;
  ASSERT_TRUE(plugin_->ReadParameters(&records, &error)) << error;
  // Display names are left out of the comparison here; the instance's listing below checks them.
  ExpectTable(records, false);
}

TEST_F(InstanceTest, InstanceListsAllParametersWithDisplayNames) {
  std::vector<ParameterRecord> records;
  std::string error;
  ASSERT_TRUE(instance_->ReadParameters(&records, &error)) << error;
  ExpectTable(records, true);
}

TEST_F(InstanceTest, NewInstanceHoldsTheDefaults) {
  for (uint32_t i = 0; i < Expected().size(); ++i) {
    const ExpectedParameter& expected = Expected()[i];
    SCOPED_TRACE(expected.name);
    // No default in the table is negative, so a call that reports success without storing a value
    // cannot pass.
    float value = -1.0f;
    const hostkit::Status status = instance_->GetParameter(i, &value);
    // Ends the whole test at the first parameter that cannot be read, leaving the later ones
    // unchecked.
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(value, expected.defaultValue) << "code 9";

    // Code 7 shows the value printed with "%f", cut to 16 characters.
    char text[64];
    // "%f" prints six decimals, so 0.42f becomes "0.420000". With every default below 10 the text
    // is 8 characters, and the cut to 16 removes nothing.
    std::snprintf(text, sizeof text, "%f", double(expected.defaultValue));
    const char* display = PluginLibrary::AsText(plugin_->ParameterDisplay(handle(), i));
    // Has to come before the comparison, because building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(display, nullptr) << "code 7";
    EXPECT_EQ(std::string(display), std::string(text).substr(0, 16));
  }
}

}  // namespace
