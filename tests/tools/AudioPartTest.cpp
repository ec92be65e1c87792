// A part of a clip that starts later carries the clip's sound from the part's start:
// moved so that it starts with the output's picture at 0 (with --keep-time too, as the
// file starts at 0 either way), the clip's own sound from there on, and ended with the
// last frame rendered. PCM is cut to the sample; AAC keeps the packet its decoder needs
// before the part, and the edit list of MOV and MP4 files skips it to the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DecodedSound.h"
#include "MediaClips.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

struct PartCase {
  const char* name;
  const char* out;  // "out/in.mov": rendered by the batch mode into the folder out
  std::vector<std::string> part;
  double start;  // seconds of the clip where the part's first frame lies
  int rendered;  // frames at 30 fps
};

// Renders the part of `in.mov` (45 frames, 1.5 s, at 30 fps) and checks its sound
// against the clip's, decoded both: the same samples within `tolerance` from the
// part's start, as long as the picture within one frame.
void CheckPart(const TempDir& dir, const PartCase& c, float tolerance) {
  const bool batch = std::string(c.out).rfind("out/", 0) == 0;
  std::vector<std::string> args = {"--plugin", ProbePluginPath(), "-q", "in.mov"};
  if (batch) {
    args.insert(args.end(), {"--out-dir", "out"});
  } else {
    args.insert(args.end(), {"--out", c.out});
  }
  args.insert(args.end(), c.part.begin(), c.part.end());
  const ToolResult r = RunTool(args, "", dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_EQ(r.err, "");
  const DecodedSound in = DecodeSound(dir / "in.mov");
  const DecodedSound out = DecodeSound(dir / c.out);
  ASSERT_GT(in.rate, 0);
  ASSERT_EQ(out.rate, in.rate);
  const double picture = c.rendered / 30.0;
  // Starts at 0 within one packet (before 0 only what the reader skips), ends with
  // the picture within a frame.
  EXPECT_LE(out.firstPacket, 1e-6);
  EXPECT_GE(out.firstPacket, -2.0 * std::max(in.packetSeconds, 1.0 / in.rate));
  EXPECT_NEAR(AudioSeconds(dir / c.out), picture, 1.0 / 30.0);
  EXPECT_NEAR(double(out.samples.size()) / out.rate, picture, 1.0 / 30.0);
  // The clip's own sound from the part's start, sample for sample.
  const size_t from = size_t(std::llround(c.start * in.rate));
  ASSERT_LE(from + out.samples.size(), in.samples.size());
  float worst = 0.0f;
  size_t worstAt = 0;
  for (size_t i = 0; i < out.samples.size(); ++i) {
    const float d = std::fabs(out.samples[i] - in.samples[from + i]);
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  EXPECT_LE(worst, tolerance) << "at output sample " << worstAt << " of " << out.samples.size();
}

TEST(AudioPart, PcmOfALaterPartIsTheClipsOwnFromThePartsStart) {
  const PartCase cases[] = {
      {"from 0.5 s to the clip's end", "out.mov", {"--start", "0.5"}, 0.5, 30},
      {"from frame 10 for 12 frames",
       "out.mov",
       {"--start", "10f", "--duration", "12f"},
       10 / 30.0,
       12},
      {"from 0.5 s for 9 frames keeping the clip's time",
       "out.mov",
       {"--start", "0.5", "--keep-time", "--frames", "9"},
       0.5,
       9},
      {"from frame 7 up to 1.2 s", "out.mov", {"--start", "7f", "--end", "1.2"}, 7 / 30.0, 29},
      {"from 0.5 s in the batch mode", "out/in.mov", {"--start", "0.5"}, 0.5, 30},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "tone.wav", Wav(12000, true));
    WriteClipWithSound(dir / "in.mov", dir / "tone.wav", 45);
    if (::testing::Test::HasFatalFailure()) return;
    // PCM is copied untouched: the very same samples.
    CheckPart(dir, c, 0.0f);
  }
}

TEST(AudioPart, AacOfALaterPartStartsCleanlyWhereThePartDoes) {
  const PartCase cases[] = {
      {"from 0.5 s, into .mov", "out.mov", {"--start", "0.5", "--frames", "20"}, 0.5, 20},
      {"from frame 10, into .mp4", "out.mp4", {"--start", "10f"}, 10 / 30.0, 35},
      {"from 0.5 s keeping the clip's time", "out.mov", {"--start", "0.5", "--keep-time"}, 0.5, 30},
      {"from frame 10 in the batch mode", "out/in.mov", {"--start", "10f"}, 10 / 30.0, 35},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteAacTone(dir / "tone.m4a", 1.6);
    WriteClipWithSound(dir / "in.mov", dir / "tone.m4a", 45);
    if (::testing::Test::HasFatalFailure()) return;
    // Decoded from the packet before the part, the decoder gives what it gives
    // when it plays the clip through; a decoder started cold, or a start a sample off,
    // is off by far more on a 0.3 tone.
    CheckPart(dir, c, 1e-4f);
  }
}

}  // namespace
}  // namespace noxtools
