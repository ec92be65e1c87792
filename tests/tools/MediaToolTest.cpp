// nox-render with video files: clips in and out, their timing, presets, and every
// way such a render is refused or fails (one line, its exit code, nothing new or
// changed on disk). Output never destroys input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Image.h"
#include "MediaClips.h"
#include "Png.h"
#include "PngFiles.h"
#include "ToolRun.h"
#include "VideoSource.h"
#include "VideoWriter.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace noxtools {
namespace {

using noxrender::Image;
using noxrender::VideoFormat;
using noxrender::VideoSettings;
using noxrender::VideoSource;
using noxrender::VideoWriter;

std::vector<std::string> Probe(std::vector<std::string> args) {
  args.insert(args.begin(), {"--plugin", ProbePluginPath(), "-q"});
  return args;
}

// A clip with frames at the given ticks of 1/30 s (a variable frame rate when the
// steps differ).
void WriteClip(const std::string& path, VideoFormat format, const std::vector<int64_t>& ticks,
               uint32_t w = 32, uint32_t h = 16) {
  VideoSettings s;
  s.size = noxrender::Size{w, h};
  s.timeBase = {1, 30};
  s.frameRate = {30, 1};
  VideoWriter writer(path, format, s);
  for (size_t i = 0; i < ticks.size(); ++i) writer.Write(Gradient(w, h, int(i)), ticks[i]);
  writer.Finish();
}

std::vector<int64_t> Steady(int frames) {
  std::vector<int64_t> ticks;
  for (int i = 0; i < frames; ++i) ticks.push_back(i);
  return ticks;
}

struct RefusalCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> args;  // run in the case's folder with the probe effect
  int exitCode;
  std::vector<std::string> message;  // each part expected in the one line
};

std::vector<RefusalCase> RefusalCases() {
  auto clip = [](const TempDir& d) {
    WriteClip(d / "clip.mov", VideoFormat::kProRes4444, Steady(4));
  };
  return {
      {"text file named .mov",
       [](const TempDir& d) { WriteFileBytes(d / "notes.mov", "just words\n"); },
       {"notes.mov", "--out", "o.mov"},
       1,
       {"nox-render: cannot read notes.mov: not a video file, or a damaged or truncated one"}},
      {"audio file without a picture",
       [](const TempDir& d) { WriteFileBytes(d / "sound.wav", SilentWav()); },
       {"sound.wav", "--out", "o.mov"},
       1,
       {"nox-render: cannot read sound.wav: the file holds no video stream"}},
      {"clip cut short before its index",
       [](const TempDir& d) {
         WriteClip(d / "whole.mov", VideoFormat::kProRes4444, Steady(6));
         const std::string bytes = ReadFileBytes(d / "whole.mov");
         WriteFileBytes(d / "cut.mov", bytes.substr(0, bytes.size() / 2));
         ::unlink((d / "whole.mov").c_str());
       },
       {"cut.mov", "--out", "o.mov"},
       1,
       {"nox-render: cannot read cut.mov: not a video file, or a damaged or truncated one"}},
      {"size the encoder refuses",
       clip,
       {"clip.mov", "--size", "31x17", "--out", "o.mp4"},
       1,
       {"nox-render: cannot write o.mp4: the H.264 encoder refuses 31x17 (it needs even sides)"}},
      {"output format without an encoder here",
       clip,
       {"clip.mov", "--out", "o.mkv"},
       2,
       {"nox-render: cannot write o.mkv: mkv output is not supported; use .mov"}},
      {"output that is the input",
       clip,
       {"clip.mov", "--out", "./clip.mov"},
       2,
       {"nox-render: output ./clip.mov is the input clip.mov; nox-render never writes over its "
        "input"}},
      {"frames rendered over their own folder",
       [](const TempDir& d) {
         ::mkdir((d / "shots").c_str(), 0777);
         for (const char* name : {"shots/frame_0001.png", "shots/frame_0002.png"}) {
           ASSERT_TRUE(WriteRGBA(d / name, 4, 4, std::vector<uint8_t>(64, 90)));
         }
         WriteFileBytes(d / "shots/notes.txt", "mine");
       },
       {"shots/frame_%04d.png", "--out", "shots"},
       2,
       {"nox-render: output shots contains the input shots/frame_0001.png",
        "(it holds files of its own: frame_0001.png, frame_0002.png, notes.txt)"}},
      {"output inside the input folder",
       [](const TempDir& d) {
         ::mkdir((d / "in").c_str(), 0777);
         ASSERT_TRUE(WriteRGBA(d / "in/a.png", 4, 4, std::vector<uint8_t>(64, 90)));
       },
       {"in", "--out", "in/render.mov"},
       2,
       {"nox-render: output in/render.mov lies inside the input in"}},
      {"existing file that is not ours",
       [](const TempDir& d) {
         WriteClip(d / "clip.mov", VideoFormat::kProRes4444, Steady(2));
         WriteFileBytes(d / "keep.mov", "someone's edit");
       },
       {"clip.mov", "--out", "keep.mov"},
       2,
       {"nox-render: output keep.mov exists and is not nox-render output"}},
      {"preset line without a value",
       [](const TempDir& d) { WriteFileBytes(d / "look.txt", "# mine\nMode = Probe\nLevel\n"); },
       {"--preset", "look.txt", "--frames", "1", "--out", "o.mov"},
       2,
       {"nox-render: bad preset look.txt line 3 \"Level\": expected NAME = VALUE"}},
      {"preset that does not exist",
       nullptr,
       {"--preset", "none.txt", "--frames", "1", "--out", "o.mov"},
       2,
       {"nox-render: cannot open preset none.txt: No such file or directory"}},
  };
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : ListFolder(folder)) {
    struct stat st {};
    const std::string path = folder + "/" + name;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      for (const auto& [inner, bytes] : Snapshot(path)) files[name + "/" + inner] = bytes;
    } else {
      files[name] = ReadFileBytes(path);
    }
  }
  return files;
}

TEST(MediaTool, RefusalsAndFailuresAreOneLineAndTouchNothing) {
  for (const RefusalCase& c : RefusalCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.prepare) c.prepare(dir);
    if (::testing::Test::HasFatalFailure()) return;
    const auto before = Snapshot(dir.path());
    const ToolResult r = RunTool(Probe(c.args), "", dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const std::string& part : c.message) {
      EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.rfind("nox-render: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // No output, no hidden working file, every input byte for byte as it was.
    EXPECT_TRUE(Snapshot(dir.path()) == before);
  }
}

TEST(MediaTool, HostTimeFollowsTheClipsOwnTimestamps) {
  // Probe mode paints green = fract(host time); --fps must not matter for a clip.
  const std::vector<int64_t> ticks = {0, 4, 5, 12, 13, 27, 45};
  TempDir dir;
  WriteClip(dir / "vfr.mov", VideoFormat::kProRes4444, ticks);
  const ToolResult r = RunTool(
      Probe({"vfr.mov", "--set", "Mode=Probe", "--fps", "7", "--raw-out", "--premultiplied"}), "",
      dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_NE(r.err.find("warning: --fps is ignored: video vfr.mov brings its own timing"),
            std::string::npos)
      << r.err;
  const size_t frameBytes = 32 * 16 * 4;
  ASSERT_EQ(r.out.size(), ticks.size() * frameBytes);
  for (size_t i = 0; i < ticks.size(); ++i) {
    const double t = ticks[i] / 30.0;
    const auto* px = reinterpret_cast<const uint8_t*>(r.out.data()) + i * frameBytes;
    EXPECT_NEAR(px[1], (t - std::floor(t)) * 255.0, 1.01) << "frame " << i;
  }
}

TEST(MediaTool, ClipToClipKeepsTimestampsAndReplacesOnlyItsOwnRender) {
  const std::vector<int64_t> ticks = {0, 1, 3, 4, 10, 11};
  TempDir dir;
  WriteClip(dir / "in.mov", VideoFormat::kProRes4444, ticks);
  for (const char* out : {"out.webm", "out.mp4", "out.mov"}) {
    SCOPED_TRACE(out);
    for (int run = 0; run < 2; ++run) {  // the second run replaces the first
      const ToolResult r = RunTool(Probe({"in.mov", "--out", out}), "", dir.path());
      ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    }
    VideoSource back(dir / out, -1);
    Image frame;
    std::vector<double> seconds;
    while (back.Next(&frame)) {
      seconds.push_back(double(back.timestamp()) * back.timeBase().value());
    }
    ASSERT_EQ(seconds.size(), ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(seconds[i], ticks[i] / 30.0, 1.01e-3);
  }
  EXPECT_EQ(ListFolder(dir.path()),
            (std::vector<std::string>{"in.mov", "out.mov", "out.mp4", "out.webm"}));
}

TEST(MediaTool, SoundIsCopiedWhereTheFormatHoldsIt) {
  TempDir dir;
  // 0.2 s of tone under 6 frames at 30 fps.
  WriteFileBytes(dir / "tone.wav", Wav(1600, true));
  WriteClipWithSound(dir / "in.mov", dir / "tone.wav", 6);
  if (::testing::Test::HasFatalFailure()) return;
  int streams = 0;
  const std::string sound = AudioBytes(dir / "in.mov", &streams);
  ASSERT_EQ(streams, 1);
  ASSERT_EQ(sound.size(), 3200u);

  const ToolResult mov = RunTool(Probe({"in.mov", "--out", "out.mov"}), "", dir.path());
  ASSERT_TRUE(mov.exited && mov.exitCode == 0) << mov.Describe();
  EXPECT_TRUE(AudioBytes(dir / "out.mov", &streams) == sound);
  EXPECT_EQ(streams, 1);

  // WebM holds Opus and Vorbis only: the picture is written, without sound, and said so.
  const ToolResult webm =
      RunTool({"--plugin", ProbePluginPath(), "in.mov", "--out", "out.webm"}, "", dir.path());
  ASSERT_TRUE(webm.exited && webm.exitCode == 0) << webm.Describe();
  EXPECT_NE(webm.err.find("warning: the input's pcm_s16le audio cannot go into .webm files; "
                          "written without sound"),
            std::string::npos)
      << webm.err;
  AudioBytes(dir / "out.webm", &streams);
  EXPECT_EQ(streams, 0);
}

TEST(MediaTool, AnInterruptedRenderLeavesNoFile) {
  TempDir dir;
  const std::string probe = ProbePluginPath(), tool = ToolPath(), out = dir / "o.mov";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(tool.c_str(), tool.c_str(), "--plugin", probe.c_str(), "-q", "--size", "64x64",
            "--frames", "1000000", "--out", out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Interrupted once the working file exists and has frames in it.
  bool writing = false;
  for (int i = 0; i < 3000 && !writing; ++i) {
    for (const std::string& name : ListFolder(dir.path())) {
      struct stat st {};
      writing = writing || (name.rfind(".o.mov.partial-", 0) == 0 &&
                            ::stat((dir / name).c_str(), &st) == 0 && st.st_size > 100000);
    }
    if (!writing) ::usleep(10000);
  }
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(writing);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(ListFolder(dir.path()).empty());
}

TEST(MediaTool, OutputTakesTheInputsFrameRate) {
  TempDir dir;
  VideoSettings s;
  s.size = noxrender::Size{16, 16};
  s.timeBase = {1001, 30000};
  s.frameRate = {30000, 1001};
  {
    VideoWriter writer(dir / "ntsc.mov", VideoFormat::kProRes4444, s);
    for (int i = 0; i < 4; ++i) writer.Write(Gradient(16, 16, i), i);
    writer.Finish();
  }
  const ToolResult r = RunTool(Probe({"ntsc.mov", "--out", "out.mp4"}), "", dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_NEAR(VideoSource(dir / "out.mp4", -1).frameRate().value(), 30000.0 / 1001.0, 1e-3);
}

TEST(MediaTool, PresetIsAppliedBeforeTheCommandLine) {
  TempDir dir;
  WriteFileBytes(dir / "look.txt",
                 "# probe preset\n\nMode = Probe\n  Output Level = 0.5  \nInvert Blue = off\n");
  struct Case {
    std::vector<std::string> extra;
    uint8_t blue;  // Output Level / 2, or 1 minus that inverted
  } cases[] = {{{}, 64}, {{"--set", "Output Level=2"}, 255}, {{"--set", "Invert_Blue=on"}, 191}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--preset", "look.txt", "--size",    "2x2",
                                     "--frames", "1",        "--raw-out", "--premultiplied"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolResult r = RunTool(Probe(args), "", dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    ASSERT_EQ(r.out.size(), 16u);
    EXPECT_NEAR(uint8_t(r.out[2]), c.blue, 1);
  }
}

}  // namespace
}  // namespace noxtools
