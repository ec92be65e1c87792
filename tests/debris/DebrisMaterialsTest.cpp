// The choice of material row from the "Material" option and the material table itself.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>

#include "debris/DebrisMaterials.h"
#include "effects/tessel/ZURO_Tessel.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Stands for "no debris". It is negative, so it can't be mistaken for a row of the table.
constexpr int kOff = -1;
// The row handed in as the effect's own choice. TesselChoosesDigitalForAuto ties the number to
// what ZURO_Tessel returns.
constexpr int kTesselAuto = 9;

// Options 0 and 1 are None and Auto, so from 2 on the row is the rounded option less two: Water is
// 5 and gives row 3.
TEST(DebrisMaterialRow, OptionValuesPickTheirRows) {
  struct Case {
    const char* name;
    float value;
    int row;
  };
  // The order of the steps shows at the edges. -0.49 rounds to 0 and is None, while -0.5 rounds to
  // -1, lies below the list and is clamped to row 0. The huge finite values do not fit an int, so
  // they have to be limited before any conversion, which would be undefined for them. Infinity is
  // not treated as a very large number: it turns debris off, where the largest float still gives
  // row 9.
  const Case cases[] = {
      {"None", 0.0f, kOff},
      {"Auto", 1.0f, kTesselAuto},
      {"Fragment", 2.0f, 0},
      {"Solid", 3.0f, 1},
      {"Leaf Paper", 4.0f, 2},
      {"Water", 5.0f, 3},
      {"Viscous", 6.0f, 4},
      {"Gas Fire", 7.0f, 5},
      {"Light", 8.0f, 6},
      {"Sparks", 9.0f, 7},
      {"Sand Dust", 10.0f, 8},
      {"Digital", 11.0f, 9},
      // Rounding to the nearest option, halves away from zero.
      {"just above None", 0.49f, kOff},
      {"half between None and Auto", 0.5f, kTesselAuto},
      {"just below Fragment", 1.5f, 0},
      {"just below Solid", 2.49f, 0},
      {"minus a little", -0.49f, kOff},
      // Beyond the list the row is clamped to the table.
      {"one past Digital", 12.0f, 9},
      {"far past Digital", 100.0f, 9},
      {"huge", 1e30f, 9},
      {"largest float", std::numeric_limits<float>::max(), 9},
      {"minus half", -0.5f, 0},
      {"minus seven", -7.0f, 0},
      {"minus huge", -1e30f, 0},
      // Not a number: debris stays off.
      {"NaN", kNaN, kOff},
      {"infinity", kInf, kOff},
      {"minus infinity", -kInf, kOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument matters just for the cases that round to 1; the others must come out the
    // same whatever the effect prefers.
    EXPECT_EQ(DebrisMaterialRow(c.value, kTesselAuto), c.row);
  }
}

// The effect's number is a row already and is not shifted by two as an option value is: 3 stays
// row 3 here, while option 3 picks row 1.
TEST(DebrisMaterialRow, AutoFollowsTheEffectAndStaysInTheTable) {
  struct Case {
    int autoMaterial;
    int row;
  };
  // 10 and -4 lie outside the table and go to its nearest end. The two int limits would overflow
  // if an offset were added or subtracted on the wrong side before clamping.
  for (const Case& c :
       {Case{0, 0}, Case{3, 3}, Case{9, 9}, Case{10, 9}, Case{-4, 0},
        Case{std::numeric_limits<int>::max(), 9}, Case{std::numeric_limits<int>::min(), 0}}) {
    SCOPED_TRACE("autoMaterial " + std::to_string(c.autoMaterial));
    EXPECT_EQ(DebrisMaterialRow(1.0f, c.autoMaterial), c.row);
  }
}

TEST(DebrisMaterialRow, TesselChoosesDigitalForAuto) {
  ZURO_Tessel tessel;
  EXPECT_EQ(tessel.AutoMaterial(), kTesselAuto);
  EXPECT_EQ(DebrisMaterialRow(1.0f, tessel.AutoMaterial()), 9);
  // Checks the row's content as well as its number, so moving Digital to another place in the
  // table shows up here.
  EXPECT_EQ(kDebrisMaterials[DebrisMaterialRow(1.0f, tessel.AutoMaterial())].mShape, 8)
      << "the Digital row draws square pixels";
}

// The table as the material sheet lists it: one line per field, one column per row
// (Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks, Sand Dust,
// Digital).
struct FieldLine {
  const char* name;
  // A pointer to member lets one loop compare all the float fields. mShape is an integer and does
  // not fit this type, so it has its own list in kShapes.
  float DebrisMaterial::*field;
  // Indexed by row. A list with too few numbers still compiles and is filled up with zeros, so a
  // new row needs a value on each line.
  float values[kDebrisMaterialCount];
};

// A second copy of the table's numbers, turned on its side: a material is read down a column. The
// third value of mFlutA, 0.28, belongs to row 2, Leaf Paper. A deliberate change to a material has
// to be made here too.
const FieldLine kSheet[] = {
    {"mG", &DebrisMaterial::mG, {0.03f, 4.9f, 4.9f, 4.9f, 4.9f, -0.9f, 0, 2.2f, 4.9f, 3}},
    {"mTau",
     &DebrisMaterial::mTau,
     {0.3f, 2.5f, 0.09f, 1.5f, 0.9f, 0.45f, 0.35f, 0.7f, 0.22f, 0.6f}},
    {"mInherit", &DebrisMaterial::mInherit, {2, 1.2f, 1.4f, 1.3f, 0.9f, 0.8f, 0.7f, 1.6f, 1.1f, 1}},
    {"mPop",
     &DebrisMaterial::mPop,
     {0.13f, 0.35f, 0.2f, 0.45f, 0.15f, 0.1f, 0.08f, 0.3f, 0.15f, 0.12f}},
    {"mSpin", &DebrisMaterial::mSpin, {3.5f, 6, 1.5f, 0, 0, 0.8f, 0, 0, 0, 0}},
    {"mFlutA", &DebrisMaterial::mFlutA, {0, 0, 0.28f, 0, 0, 0, 0, 0, 0, 0}},
    {"mFlutW", &DebrisMaterial::mFlutW, {0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
    {"mStretch", &DebrisMaterial::mStretch, {0, 0, 0, 0.12f, 0.25f, 0, 0, 0.35f, 0.05f, 0}},
    {"mExpand", &DebrisMaterial::mExpand, {0, 0, 0, 0, 0, 2.2f, 0, 0, 0, 0}},
    {"mTwinkle", &DebrisMaterial::mTwinkle, {0, 0, 0, 0, 0, 0, 1, 0.3f, 0, 0}},
    {"mAdditive", &DebrisMaterial::mAdditive, {0, 0, 0, 0, 0, 0.5f, 1, 1, 0, 0}},
    {"mLife", &DebrisMaterial::mLife, {1.8f, 2.2f, 3, 1.4f, 1.6f, 2, 1, 0.9f, 1.6f, 1.2f}},
    {"mSizeMin",
     &DebrisMaterial::mSizeMin,
     {0.012f, 0.012f, 0.016f, 0.004f, 0.008f, 0.02f, 0.006f, 0.004f, 0.003f, 0.008f}},
    {"mSizeMax",
     &DebrisMaterial::mSizeMax,
     {0.034f, 0.03f, 0.032f, 0.012f, 0.022f, 0.045f, 0.016f, 0.01f, 0.007f, 0.02f}},
    {"mSpawn", &DebrisMaterial::mSpawn, {1, 1, 1, 2.2f, 1, 1.2f, 1.6f, 2, 3, 1.2f}},
    {"mDrip", &DebrisMaterial::mDrip, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
    {"mQuant", &DebrisMaterial::mQuant, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"mTurb", &DebrisMaterial::mTurb, {0, 0, 0, 0, 0, 0.25f, 0.05f, 0, 0.02f, 0}},
    {"mSizeBy", &DebrisMaterial::mSizeBy, {0.3f, 1, 0.5f, -1, -0.5f, 1, 0, -0.3f, 0, 0.5f}},
    {"mRest", &DebrisMaterial::mRest, {0.25f, 0.45f, 0.1f, 0.05f, 0, 0, 0, 0.5f, 0.2f, 0.3f}},
    {"mFric", &DebrisMaterial::mFric, {0.4f, 0.3f, 0.6f, 0.25f, 0.9f, 0.05f, 0, 0.2f, 0.5f, 0.3f}},
    {"mCollide", &DebrisMaterial::mCollide, {1, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
};
// Water and Viscous share shape 3, so from row 4 on the shape is one less than the row: Gas Fire
// is row 5 with shape 4.
const int32_t kShapes[kDebrisMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
const char* const kLabels[kDebrisMaterialCount] = {"Fragment",  "Solid",    "Leaf Paper", "Water",
                                                   "Viscous",   "Gas Fire", "Light",      "Sparks",
                                                   "Sand Dust", "Digital"};

TEST(DebrisMaterialTable, MatchesTheMaterialSheet) {
  // Counts the lines of kSheet at compile time. With mShape they make up the 23 values whose total
  // size FieldOrderIsFixed checks, so a field added to the struct fails there until both tests are
  // extended.
  static_assert(sizeof(kSheet) / sizeof(kSheet[0]) == 22, "every float field is listed");
  for (int row = 0; row < kDebrisMaterialCount; ++row) {
    SCOPED_TRACE(kLabels[row]);
    for (const FieldLine& line : kSheet) {
      // Exact comparison works because equal float literals give equal values, and it lets no
      // small drift through.
      EXPECT_EQ(kDebrisMaterials[row].*line.field, line.values[row]) << line.name;
    }
    EXPECT_EQ(kDebrisMaterials[row].mShape, kShapes[row]) << "mShape";
  }
}

// The rows reach the shaders field by field in a fixed order of 23 32-bit values.
TEST(DebrisMaterialTable, FieldOrderIsFixed) {
  // Names for the failure messages, in step with offsets below: entry k of both lists must be the
  // same field. mShape stands at index 18 among the floats, although kSheet leaves it out.
  const char* const order[] = {
      "mG",      "mTau",     "mInherit",  "mPop",    "mSpin",    "mFlutA",   "mFlutW",  "mStretch",
      "mExpand", "mTwinkle", "mAdditive", "mLife",   "mSizeMin", "mSizeMax", "mSpawn",  "mDrip",
      "mQuant",  "mTurb",    "mShape",    "mSizeBy", "mRest",    "mFric",    "mCollide"};
  const size_t offsets[] = {offsetof(DebrisMaterial, mG),        offsetof(DebrisMaterial, mTau),
                            offsetof(DebrisMaterial, mInherit),  offsetof(DebrisMaterial, mPop),
                            offsetof(DebrisMaterial, mSpin),     offsetof(DebrisMaterial, mFlutA),
                            offsetof(DebrisMaterial, mFlutW),    offsetof(DebrisMaterial, mStretch),
                            offsetof(DebrisMaterial, mExpand),   offsetof(DebrisMaterial, mTwinkle),
                            offsetof(DebrisMaterial, mAdditive), offsetof(DebrisMaterial, mLife),
                            offsetof(DebrisMaterial, mSizeMin),  offsetof(DebrisMaterial, mSizeMax),
                            offsetof(DebrisMaterial, mSpawn),    offsetof(DebrisMaterial, mDrip),
                            offsetof(DebrisMaterial, mQuant),    offsetof(DebrisMaterial, mTurb),
                            offsetof(DebrisMaterial, mShape),    offsetof(DebrisMaterial, mSizeBy),
                            offsetof(DebrisMaterial, mRest),     offsetof(DebrisMaterial, mFric),
                            offsetof(DebrisMaterial, mCollide)};
  // 92 bytes in all. Together with the offsets this rules out padding between the fields and after
  // the last one, so consecutive rows follow each other without a gap.
  ASSERT_EQ(sizeof(DebrisMaterial), 23u * 4u);
  // Each field takes four bytes, so mLife at index 11 must start at byte 44. Two fields swapped in
  // the struct would keep its size and are caught here.
  for (size_t k = 0; k < 23; ++k) EXPECT_EQ(offsets[k], k * 4) << order[k];
}

}  // namespace
