// A clip's sound ends with the rendered picture: a render of the first frames, or of a
// clip whose sound runs on past its picture, carries the sound of exactly the frames
// rendered (PCM is cut by whole samples, compressed sound by whole packets), and that
// sound is the clip's own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MediaClips.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

TEST(AudioTrim, SoundEndsWithTheRenderedFrames) {
  struct Case {
    const char* name;
    uint32_t samples;  // of tone at 8 kHz
    int clipFrames;    // at 30 fps
    std::vector<std::string> frames;
    int rendered;
  } cases[] = {
      {"the first frames of a clip", 8000, 30, {"--frames", "6"}, 6},
      {"an odd cut within a packet", 8000, 30, {"--frames", "7"}, 7},
      {"sound longer than the picture", 12000, 30, {}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "tone.wav", Wav(c.samples, true));
    WriteClipWithSound(dir / "in.mov", dir / "tone.wav", c.clipFrames);
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::string> args = {"--plugin", ProbePluginPath(), "-q",
                                     "in.mov",   "--out",           "out.mov"};
    args.insert(args.end(), c.frames.begin(), c.frames.end());
    const ToolResult r = RunTool(args, "", dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    const double picture = c.rendered / 30.0;
    EXPECT_NEAR(AudioSeconds(dir / "out.mov"), picture, 1.0 / 8000.0);
    // The clip's own samples from its start, 2 bytes each.
    int streams = 0;
    const std::string in = AudioBytes(dir / "in.mov", &streams);
    const std::string out = AudioBytes(dir / "out.mov", &streams);
    EXPECT_EQ(streams, 1);
    ASSERT_EQ(out.size(), size_t(std::lround(picture * 8000.0)) * 2) << r.err;
    EXPECT_TRUE(out == in.substr(0, out.size()));
  }
}

TEST(AudioTrim, CompressedSoundEndsWithinAFrameOfThePicture) {
  // AAC comes in packets of 1024 samples (21 ms at 48 kHz) that cannot be cut, so the
  // sound may end up to half a packet either side of the picture, never a frame off.
  struct Case {
    const char* name;
    const char* out;
    std::vector<std::string> frames;
    int rendered;
  } cases[] = {
      {"the first frames, into .mov", "out.mov", {"--frames", "7"}, 7},
      {"the first frames, into .mp4", "out.mp4", {"--frames", "12"}, 12},
      {"a whole clip whose sound runs on", "out.mov", {}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteAacTone(dir / "tone.m4a", 2.0);
    WriteClipWithSound(dir / "in.mov", dir / "tone.m4a", 30);
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::string> args = {"--plugin", ProbePluginPath(), "-q", "in.mov", "--out", c.out};
    args.insert(args.end(), c.frames.begin(), c.frames.end());
    const ToolResult r = RunTool(args, "", dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    EXPECT_NEAR(AudioSeconds(dir / c.out), c.rendered / 30.0, 1.0 / 30.0) << r.err;
    // Whole packets of the clip's own sound from its start.
    int streams = 0;
    const std::string in = AudioBytes(dir / "in.mov", &streams);
    const std::string out = AudioBytes(dir / c.out, &streams);
    EXPECT_EQ(streams, 1);
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.size(), in.size());
    EXPECT_TRUE(out == in.substr(0, out.size()));
  }
}

}  // namespace
}  // namespace noxtools
