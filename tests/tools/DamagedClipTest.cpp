// Clips that end before their header says: a variable-rate AVI whose frames reach its
// stated length is whole, whatever frame count the header gives; a truncated clip is
// rendered as far as it decodes, with or without --frames, in one warning line that
// says how far, and the render is done (exit status 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MediaClips.h"
#include "ToolRun.h"
#include "VideoWriter.h"

namespace noxtools {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
}

int FramesIn(const std::string& folder) {
  const std::vector<std::string> names = ListFolder(folder);
  return int(std::count_if(names.begin(), names.end(),
                           [](const std::string& n) { return n.rfind("frame_", 0) == 0; }));
}

TEST(DamagedClip, AVariableRateAviIsWholeWhenItsFramesReachItsEnd) {
  // 68 pictures over 29.5 s of ticks at 15 fps: the header counts 444 frames.
  TempDir dir;
  WriteSparseAvi(dir / "street.avi", 68, 444, 15);
  if (::testing::Test::HasFatalFailure()) return;
  const ToolResult r = RunTool(
      {"--plugin", ProbePluginPath(), "street.avi", "--sheet-frames", "0", "--out", "out", "-q"},
      "", dir.path());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FramesIn(dir / "out"), 68);
}

TEST(DamagedClip, ATruncatedClipIsRenderedAsFarAsItDecodesWithOrWithoutFrames) {
  TempDir dir;
  {
    noxrender::VideoSettings s;
    s.size = noxrender::Size{32, 16};
    s.timeBase = {1, 30};
    s.frameRate = {30, 1};
    noxrender::VideoWriter writer(dir / "whole.webm", noxrender::VideoFormat::kVP9, s);
    for (int i = 0; i < 30; ++i) writer.Write(Gradient(32, 16, i), i);
    writer.Finish();
  }
  const std::string bytes = ReadFileBytes(dir / "whole.webm");
  WriteFileBytes(dir / "cut.webm", bytes.substr(0, bytes.size() / 2));

  // How far it decodes, told by the run without --frames.
  const ToolResult whole =
      RunTool({"--plugin", ProbePluginPath(), "cut.webm", "--out", "all", "-q"}, "", dir.path());
  ASSERT_TRUE(whole.exited) << whole.Describe();
  const int held = FramesIn(dir / "all");
  ASSERT_GT(held, 3) << whole.err;
  ASSERT_LT(held, 30) << whole.err;
  const std::string said =
      "nox-render: warning: video cut.webm is truncated or damaged; it ends "
      "after frame " +
      std::to_string(held);

  struct Case {
    const char* name;
    std::vector<std::string> frames;
    int rendered;
    bool warned;
  } cases[] = {
      {"without --frames", {}, held, true},
      {"--frames past its end", {"--frames", "29"}, held, true},
      {"--frames within what it holds", {"--frames", "3"}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--plugin",
                                     ProbePluginPath(),
                                     "cut.webm",
                                     "--out",
                                     std::string("out-") + std::to_string(&c - cases),
                                     "-q"};
    args.insert(args.end(), c.frames.begin(), c.frames.end());
    const ToolResult r = RunTool(args, "", dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FramesIn(dir / args[4]), c.rendered) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    if (!c.warned) {
      EXPECT_TRUE(lines.empty()) << r.err;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind(said, 0), 0u) << lines[0];
    const std::string end = "; rendered " + std::to_string(held) + " frames, all it holds";
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), end.size())), end)
        << lines[0];
  }
}

}  // namespace
}  // namespace noxtools
