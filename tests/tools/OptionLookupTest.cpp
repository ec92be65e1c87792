// How a typed option value finds its option, against the real plug-in's labels: the
// one lookup --set, presets, --sweep and nox-live's OSC share.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Parameters.h"
#include "TesselParameters.h"
#include "ToolError.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

using noxrender::ParameterTable;

// The rows run against the real plug-in's table, so the expected indices follow its label order,
// and inserting or reordering options there changes them. A whole label has to win over a prefix:
// "Luma Key" gives 1 although "Luma Key Dark" starts with the same words.
TEST(OptionLookup, LabelsNumbersAndPrefixesFindTheOption) {
  struct Case {
    const char* name;
    const char* parameter;
    const char* text;
    size_t option;
  };
  const Case cases[] = {
      {"exact label", "Material", "Sparks", 9},
      {"label in another case", "Material", "sand dust", 10},
      {"label with underscores for spaces", "Material", "Gas_Fire", 7},
      {"option number", "Material", "11", 11},
      {"option number zero", "Mask Source", "0", 0},
      {"prefix of a label with a bracket", "Mask Source", "alpha", 0},
      {"prefix in upper case", "Mask Source", "GREEN", 3},
      {"whole label that is also a longer label's prefix", "Mask Source", "Luma Key", 1},
      {"label made of digits and a sign", "Render Scale", "75%", 2},
      {"one-letter prefix that fits one label", "Render Scale", "f", 1},
      {"prefix of two words", "Material", "leaf p", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Find returns the parameter by its display name, and the lookup then works on the text alone.
    // EXPECT lets the remaining rows run after a mismatch.
    EXPECT_EQ(noxrender::FindOptionIndex(TesselParameterTable().Find(c.parameter), c.text),
              c.option);
  }
}

TEST(OptionLookup, WhatFitsNoOneOptionIsRefusedWithTheChoices) {
  struct Case {
    const char* name;
    const char* parameter;
    const char* text;
    const char* message;
  };
  // Text that reads as a number is taken as an index and not as a prefix. "75" is therefore
  // refused although the label "75%" begins with it, while "75%" itself is found as option 2 in
  // the test above.
  const Case cases[] = {
      {"number past the last option", "Render Scale", "75",
       "parameter \"Render_Scale\" has no option 75; options: 0 \"Auto\", 1 \"Full\", 2 \"75%\", "
       "3 \"50%\""},
      {"number far past the list", "Material", "99",
       "parameter \"Material\" has no option 99; options: 0 \"None\", 1 \"Auto\""},
      {"negative number", "Material", "-1", "parameter \"Material\" has no option -1; options: "},
      {"fractional number", "Material", "2.5",
       "parameter \"Material\" has no option 2.5; options: "},
      {"prefix of two labels", "Mask Source", "luma",
       "option \"luma\" of parameter \"Mask_Source\" is ambiguous: it fits \"Luma Key\" and "
       "\"Luma Key Dark\""},
      {"prefix of three labels", "Material", "s",
       "option \"s\" of parameter \"Material\" is ambiguous: it fits \"Solid\", \"Sparks\" and "
       "\"Sand Dust\""},
      {"label that does not exist", "Material", "Plasma",
       "parameter \"Material\" has no option \"Plasma\"; options: 0 \"None\""},
      {"nothing", "Scope", "", "parameter \"Scope\" needs an option; options: 0 \"Full Frame\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const size_t k = noxrender::FindOptionIndex(TesselParameterTable().Find(c.parameter), c.text);
      // Reached only when the lookup returned an index instead of throwing. It records the failure
      // without leaving the loop.
      ADD_FAILURE() << "\"" << c.text << "\" found option " << k;
    } catch (const noxrender::ToolError& e) {
      EXPECT_EQ(e.exitCode(), noxrender::kExitUsage);
      // rfind from position 0 can match only at the start of the message, so a row may give just
      // the beginning and leave the rest of a long option list unchecked.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace noxtools
