// The panel's model without a window: ranges hold, options go by label, defaults come
// back, and what it saves reads back to the same state.
#include <gtest/gtest.h>

#include <cmath>

#include "FFGLTypes.h"
#include "LiveModel.h"
#include "Preset.h"
#include "SampleParameters.h"
#include "ToolError.h"

namespace noxlive {
namespace {

// Adds a text parameter to the sample ones. Its index has to equal its place in the list, as the
// tests reach it both as p[3] and through SetText(3, ...).
std::vector<hostkit::ParameterRecord> Records() {
  std::vector<hostkit::ParameterRecord> records = SampleParameters();
  hostkit::ParameterRecord caption;
  caption.index = 3;
  caption.name = "Caption";
  caption.type = ffgl::kTypeText;
  caption.defaultText = "hello";
  records.push_back(caption);
  return records;
}

TEST(LiveModelTest, StartsAtDefaultsAndKeepsValuesInRange) {
  LiveModel model(Records());
  // A reference, not a copy: every check below reads what the calls on the model have just
  // changed.
  auto& p = model.parameters();
  EXPECT_FLOAT_EQ(p[0].value, 0.5f);
  EXPECT_EQ(p[1].option, 2);
  EXPECT_EQ(p[3].text, "hello");
  model.SetNumber(0, 7.0f);
  EXPECT_FLOAT_EQ(p[0].value, 1.0f);
  // NaN compares false with both ends of a range, so a simple clamp could let it through. The
  // value from the call before must stay.
  model.SetNumber(0, std::nanf(""));
  EXPECT_FLOAT_EQ(p[0].value, 1.0f);
  model.SetOption(1, 9);
  EXPECT_EQ(p[1].option, 2);
  model.SetOption(1, 1);
  // An option is kept twice, as its number and as the parameter's value, and the two must move
  // together.
  EXPECT_FLOAT_EQ(p[1].value, 1.0f);
  // The label is matched without regard to case, and "on" becomes 1.
  model.Apply({"studio 3d", "on"});
  EXPECT_FLOAT_EQ(p[2].value, 1.0f);
  model.Apply({"Material", "None"});
  EXPECT_EQ(p[1].option, 0);
  EXPECT_THROW(model.Apply({"Sparkle", "1"}), noxrender::ToolError);
  model.ResetToDefaults();
  EXPECT_FLOAT_EQ(p[0].value, 0.5f);
  EXPECT_EQ(p[1].option, 2);
  EXPECT_FLOAT_EQ(p[2].value, 0.0f);
}

TEST(LiveModelTest, PresetRoundTripsToTheSameState) {
  LiveModel model(Records());
  // Has more digits than a float holds. The preset writes 0.12345679, which is enough to read back
  // the very same float, so the loop at the end can compare exactly.
  model.SetNumber(0, 0.123456789f);
  model.SetOption(1, 1);
  model.SetNumber(2, 1.0f);
  model.SetText(3, "two words");
  const std::string text = noxrender::FormatPreset("test", model.PresetSettings());
  EXPECT_EQ(text,
            "# test\nSize = 0.12345679\nMaterial = Glass\nStudio_3D = on\n"
            "Caption = two words\n");
  LiveModel loaded(Records());
  for (const auto& s : noxrender::ParsePreset(text, "text")) loaded.Apply(s);
  for (size_t i = 0; i < model.parameters().size(); ++i) {
    EXPECT_EQ(loaded.parameters()[i].value, model.parameters()[i].value) << i;
    EXPECT_EQ(loaded.parameters()[i].text, model.parameters()[i].text) << i;
  }
}

}  // namespace
}  // namespace noxlive
