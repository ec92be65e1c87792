// nox-render driving the real plug-in over the built-in demo clip, as a user runs it:
// a small render twice, once with PNG frames plus premultiplied raw output and once
// with PNG frames plus straight raw output.
#include <gtest/gtest.h>
#include <png.h>

#include <memory>
#include <string>
#include <vector>

#include "Pixels.h"
#include "PngFiles.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

constexpr uint32_t kW = 160, kH = 90;
constexpr int kFrames = 12;
// One raw frame is 160 * 90 * 4 = 57600 bytes, and the 12 frames together make 691200.
// SetUpTestSuite spells the same size and frame count out as text, so change both together or the
// checks on the raw output's length fail.
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

std::string FrameFile(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.png", i);
  return name;
}

// Shares one pair of renders among its tests: gtest calls SetUpTestSuite once before the first of
// them and SetUp before each. The tests only read the shared folders and streams, so their order
// does not matter. A test that needs another render, such as the one with changed parameters,
// writes it to a TempDir of its own.
class RenderDemo : public ::testing::Test {
 protected:
  struct Runs {
    TempDir dir;
    ToolResult premultipliedRun;  // --out a --raw-out --premultiplied
    ToolResult straightRun;       // --out b --raw-out
  };

  static void SetUpTestSuite() {
    runs_ = new Runs();
    const std::vector<std::string> common = {"--size", "160x90", "--frames", "12"};
    std::vector<std::string> a = common, b = common;
    a.insert(a.end(), {"--out", runs_->dir / "a", "--raw-out", "--premultiplied"});
    b.insert(b.end(), {"--out", runs_->dir / "b", "--raw-out"});
    runs_->premultipliedRun = RunTool(a);
    runs_->straightRun = RunTool(b);
  }
  static void TearDownTestSuite() {
    delete runs_;
    runs_ = nullptr;
  }
  // A fatal failure here makes gtest skip the test body, so a failed render is reported with its
  // own description instead of as missing frames or short output.
  void SetUp() override {
    ASSERT_TRUE(runs_->premultipliedRun.exited && runs_->premultipliedRun.exitCode == 0)
        << runs_->premultipliedRun.Describe();
    ASSERT_TRUE(runs_->straightRun.exited && runs_->straightRun.exitCode == 0)
        << runs_->straightRun.Describe();
  }

  // Static because gtest builds a new fixture object for each test, so an ordinary member could
  // not carry the renders from one test to the next.
  static Runs* runs_;
};

RenderDemo::Runs* RenderDemo::runs_ = nullptr;

TEST_F(RenderDemo, WritesEveryFrameAndTheContactSheetAndNothingElse) {
  std::vector<std::string> expected;
  for (int i = 0; i < kFrames; ++i) expected.push_back(FrameFile(i));
  expected.push_back("contact_sheet.png");
  // The comparison depends on order: contact_sheet.png is pushed last but sorts before
  // frame_0000.png, and the names from ListFolder are expected in sorted order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFolder(runs_->dir / "a"), expected);
  // No working folder left behind beside the output.
  EXPECT_EQ(ListFolder(runs_->dir.path()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(RenderDemo, FramesAreStraightAlphaPngsWithASubjectOnTransparency) {
  for (int i = 0; i < kFrames; ++i) {
    const DecodedPng png = DecodePng(runs_->dir / "a" + "/" + FrameFile(i));
    ASSERT_TRUE(png.ok) << FrameFile(i);
    ASSERT_EQ(png.width, kW);
    ASSERT_EQ(png.height, kH);
    ASSERT_EQ(png.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    ASSERT_EQ(png.bitDepth, 8);
    size_t transparent = 0, opaque = 0;
    for (size_t p = 0; p < png.bytes.size(); p += 4) {
      const uint8_t a = png.bytes[p + 3];
      if (a == 0) {
        ++transparent;
        // Straight output of a fully transparent pixel carries no colour.
        ASSERT_EQ(png.bytes[p] | png.bytes[p + 1] | png.bytes[p + 2], 0) << FrameFile(i);
      } else if (a == 255) {
        ++opaque;
      }
    }
    // Of 14400 pixels, more than 288 must be opaque and more than 3600 fully transparent. An empty
    // frame fails the first check and a fully covered one the second; pixels with partial alpha
    // count for neither.
    EXPECT_GT(opaque, size_t(kW) * kH / 50) << FrameFile(i);
    EXPECT_GT(transparent, size_t(kW) * kH / 4) << FrameFile(i);
  }
}

TEST_F(RenderDemo, ContactSheetIsAnOpaqueGridOfTheFrames) {
  const DecodedPng sheet = DecodePng(runs_->dir / "a/contact_sheet.png");
  ASSERT_TRUE(sheet.ok);
  EXPECT_EQ(sheet.colourType, PNG_COLOR_TYPE_RGB);
  // 12 frames: 4 columns and 3 rows of unreduced 160x90 frames with 8-pixel gaps.
  EXPECT_EQ(sheet.width, 8u + 4u * (kW + 8u));
  EXPECT_EQ(sheet.height, 8u + 3u * (kH + 8u));
  // Counts the different byte values over all channels, at most 256. A sheet that has the right
  // size but holds only a flat background would give a handful and fail.
  std::vector<uint8_t> distinct(sheet.bytes.begin(), sheet.bytes.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_GT(distinct.size(), 64u);
}

TEST_F(RenderDemo, RawPremultipliedFramesAreValidAndMatchThePngs) {
  const std::string& raw = runs_->premultipliedRun.out;
  ASSERT_EQ(raw.size(), kFrameBytes * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t> frame(raw.begin() + i * kFrameBytes,
                                     raw.begin() + (i + 1) * kFrameBytes);
    size_t invalid = 0;
    for (size_t p = 0; p < frame.size(); p += 4) {
      const uint8_t a = frame[p + 3];
      // Premultiplied colour is at most its alpha: with an alpha of 100, a channel of 101 would
      // mean more than full intensity.
      if (frame[p] > a || frame[p + 1] > a || frame[p + 2] > a) ++invalid;
    }
    EXPECT_EQ(invalid, 0u) << "frame " << i;
    // The round trip can be exact although the PNG holds rounded values. A channel of 50 under
    // alpha 100 becomes 127.5, stored as 127 or 128; multiplied back by 100 / 255 these give 49.8
    // and 50.2, which both round to 50.
    const DecodedPng png = DecodePng(runs_->dir / "a" + "/" + FrameFile(i));
    ASSERT_TRUE(png.ok);
    // Un-premultiplying for the PNG and premultiplying again gives the same bytes.
    EXPECT_TRUE(hostkit::Premultiply(png.bytes) == frame) << "frame " << i;
  }
}

TEST_F(RenderDemo, RawStraightFramesAreThePngPixels) {
  const std::string& raw = runs_->straightRun.out;
  ASSERT_EQ(raw.size(), kFrameBytes * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const DecodedPng png = DecodePng(runs_->dir / "b" + "/" + FrameFile(i));
    ASSERT_TRUE(png.ok);
    // The cast matters where char is signed: a raw byte of 255 would otherwise compare as -1 and
    // never equal the PNG's 255.
    EXPECT_TRUE(std::equal(png.bytes.begin(), png.bytes.end(),
                           reinterpret_cast<const uint8_t*>(raw.data()) + i * kFrameBytes))
        << "frame " << i;
  }
}

// The two runs differ in --premultiplied, so this also shows that the flag leaves the PNG files
// and the contact sheet untouched and affects the raw stream alone.
TEST_F(RenderDemo, TwoRunsAreByteIdentical) {
  const std::vector<std::string> names = ListFolder(runs_->dir / "a");
  ASSERT_EQ(names, ListFolder(runs_->dir / "b"));
  for (const std::string& name : names) {
    EXPECT_TRUE(ReadFileBytes(runs_->dir / "a/" + name) == ReadFileBytes(runs_->dir / "b/" + name))
        << name;
  }
}

TEST_F(RenderDemo, ReportsOneSummaryLineAndNoProgressBarOffATerminal) {
  const std::string& err = runs_->straightRun.err;
  // A bar that redraws itself in place would need a carriage return, so none may appear when
  // stderr is captured.
  EXPECT_EQ(err.find('\r'), std::string::npos) << err;
  EXPECT_NE(err.find("nox-render: 12 frames, 160x90, "), std::string::npos) << err;
  EXPECT_NE(err.find(" frames/s"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(RenderDemo, ParametersByDisplayNameAndLabelChangeThePicture) {
  // Three frames are numbered 0 to 2, so frame_0002.png is the last one here and is compared with
  // the frame of the same number in the shared run.
  TempDir dir;
  const ToolResult variant =
      RunTool({"--size", "160x90", "--frames", "3", "--out", dir / "v", "--set", "Size=0.2",
               "--set", "Material=Sparks", "--set", "Debris=1", "--set", "Render Scale=Full"});
  ASSERT_TRUE(variant.exited && variant.exitCode == 0) << variant.Describe();
  EXPECT_EQ(variant.err.find("warning"), std::string::npos) << variant.err;
  EXPECT_NE(ReadFileBytes(dir / "v/frame_0002.png"),
            ReadFileBytes(runs_->dir / "a/frame_0002.png"));
}

TEST(RenderInfo, PrintsIdentityAndParameterTable) {
  const ToolResult info = RunTool({"--info"});
  ASSERT_TRUE(info.exited && info.exitCode == 0) << info.Describe();
  // The spaces are part of the expected text: each value in the identity block starts after a
  // label padded to 17 characters, so a change of column width fails here.
  for (const char* text :
       {"ID               TQZX", "Name             Nox Tessel", "API version      2.1",
        "Plug-in version  1.0", "Type             effect", "Parameters (27)", "Render_Scale",
        "Render Scale", "0 \"Auto\", 1 \"Full\", 2 \"75%\", 3 \"50%\"", "0.1 to 1"}) {
    EXPECT_NE(info.out.find(text), std::string::npos) << text << "\n" << info.out;
  }
}

TEST(RenderHelp, ListsTheOptionsAndSucceeds) {
  const ToolResult help = RunTool({"--help"});
  ASSERT_TRUE(help.exited && help.exitCode == 0) << help.Describe();
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // text begins with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: nox-render", 0), 0u) << help.out;
  EXPECT_TRUE(help.err.empty());
}

}  // namespace
}  // namespace noxtools
