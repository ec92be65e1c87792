// nox-render on a disk that fills up: one line naming the output as the user gave it
// and the reason, exit status 1, no crash, and the earlier render under that name and
// every other file kept as they were. A small tmpfs is the full disk.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Image.h"
#include "SmallDisk.h"
#include "ToolError.h"
#include "ToolRun.h"
#include "VideoWriter.h"

namespace noxtools {
namespace {

// Every file below `folder` with its bytes, the filler left out.
void Snapshot(const std::string& folder, const std::string& prefix,
              std::map<std::string, std::string>* files) {
  for (const std::string& name : ListFolder(folder)) {
    if (prefix.empty() && name == SmallDisk::kFiller) continue;
    const std::string path = folder + "/" + name;
    const std::vector<std::string> inside = ListFolder(path);
    if (!inside.empty()) {
      Snapshot(path, prefix + name + "/", files);
    } else {
      (*files)[prefix + name] = ReadFileBytes(path);
    }
  }
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  Snapshot(folder, "", &files);
  return files;
}

// One line of `head`, digits, then `tail`: a frame's number depends on how many fit.
bool LineWithNumber(const std::string& text, const std::string& head, const std::string& tail) {
  if (text.size() <= head.size() + tail.size() + 1 || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

TEST(FullDisk, AVideoOrFramesThatCannotBeWrittenKeepEveryEarlierFile) {
  struct Case {
    const char* name;
    const char* out;  // on the disk, with an earlier render of ours under the name
    int frames;
    size_t room;  // left on the disk before the render
    const char* head;
    const char* tail;  // the line is head + tail, or head + a frame number + tail
  } cases[] = {
      {"a video that fills the disk", "disk/out.mov", 30, 40 << 10,
       "nox-render: cannot write disk/out.mov: No space left on device\n", ""},
      {"a video that fits only until it is finished", "disk/out.mov", 2, 4 << 10,
       "nox-render: cannot write disk/out.mov: No space left on device\n", ""},
      {"a VP9 video on a full disk", "disk/out.webm", 30, 0,
       "nox-render: cannot write disk/out.webm: No space left on device\n", ""},
      {"PNG frames, named in the folder asked for", "disk/frames", 30, 4 << 10,
       "nox-render: cannot write disk/frames/frame_", ".png: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SmallDisk disk(dir / "disk");
    if (!disk.mounted()) {
      GTEST_SKIP() << "no small file system to fill: " << disk.why();
    }
    const std::vector<std::string> probe = {"--plugin", ProbePluginPath(), "--size", "64x36"};
    auto render = [&](int frames) {
      std::vector<std::string> args = probe;
      for (const std::string& a : {std::string("--frames"), std::to_string(frames),
                                   std::string("--out"), std::string(c.out)})
        args.push_back(a);
      return RunTool(args, "", dir.path());
    };
    const ToolResult earlier = render(1);
    ASSERT_TRUE(earlier.exited && earlier.exitCode == 0) << earlier.Describe();
    WriteFileBytes(disk / "notes.txt", "the user's own");
    disk.LeaveRoom(c.room);
    ASSERT_EQ(disk.room(), c.room);
    const auto before = Snapshot(disk.path());
    const std::vector<std::string> names = ListFolder(disk.path());

    const ToolResult r = render(c.frames);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    if (*c.tail == '\0') {
      EXPECT_EQ(r.err, c.head);
    } else {
      EXPECT_TRUE(LineWithNumber(r.err, c.head, c.tail)) << r.err;
    }
    EXPECT_TRUE(Snapshot(disk.path()) == before);
    EXPECT_EQ(ListFolder(disk.path()), names);  // no working copy left
  }
}

// Noise, which no codec can make small: the disk fills within a few frames.
noxrender::Image Noise(uint32_t seed) {
  noxrender::Image image(64, 48);
  std::mt19937 random(seed);
  for (uint8_t& v : image.rgba) v = uint8_t(random());
  return image;
}

// The line a call throws, or "" when it throws nothing.
std::string Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const noxrender::ToolError& e) {
    return e.what();
  }
  return "";
}

// The first failure ends the writer's file for good: whatever its caller does next
// (more frames, sound, Finish on the way out, Finish twice) throws that same line and
// touches nothing of what was let go, and no working file stays behind.
TEST(FullDisk, AWriterThatFailedSaysTheSameLineForEveryLaterCall) {
  struct Case {
    const char* name;
    const char* file;
    noxrender::VideoFormat format;
    int frames;  // written before Finish; 0: until a frame fails
  } cases[] = {
      {"a ProRes frame fails", "w.mov", noxrender::VideoFormat::kProRes4444, 0},
      {"ProRes fails in Finish", "w.mov", noxrender::VideoFormat::kProRes4444, 1},
      {"a VP9 frame fails", "w.webm", noxrender::VideoFormat::kVP9, 0},
      {"an H.264 frame fails", "w.mp4", noxrender::VideoFormat::kH264, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SmallDisk disk(dir / "disk");
    if (!disk.mounted()) {
      GTEST_SKIP() << "no small file system to fill: " << disk.why();
    }
    disk.LeaveRoom(8 << 10);
    const std::string path = disk / c.file;
    const std::string line = "cannot write " + path + ": No space left on device";
    noxrender::VideoSettings settings;
    settings.size = {64, 48};
    settings.timeBase = {1, 25};
    settings.frameRate = {25, 1};
    {
      noxrender::VideoWriter writer(path, c.format, settings);
      std::string first;
      int frame = 0;
      for (; first.empty() && frame < 500 && (c.frames == 0 || frame < c.frames); ++frame) {
        first = Thrown([&] { writer.Write(Noise(uint32_t(frame)), frame); });
      }
      if (c.frames == 0) {
        EXPECT_GT(frame, 1) << "the disk was full before the first frame";
      } else {
        EXPECT_EQ(first, "");
        first = Thrown([&] { writer.Finish(); });
      }
      EXPECT_EQ(first, line);
      EXPECT_TRUE(writer.failed());
      EXPECT_EQ(Thrown([&] { writer.Write(Noise(0), 1000); }), line);
      AVPacket* packet = av_packet_alloc();
      EXPECT_EQ(Thrown([&] { writer.WriteAudio(packet); }), line);
      av_packet_free(&packet);
      EXPECT_EQ(Thrown([&] { writer.Finish(); }), line);
      EXPECT_EQ(Thrown([&] { writer.Finish(); }), line);
      EXPECT_EQ(ListFolder(disk.path()), std::vector<std::string>{SmallDisk::kFiller});
    }
    EXPECT_EQ(ListFolder(disk.path()), std::vector<std::string>{SmallDisk::kFiller});
  }
}

}  // namespace
}  // namespace noxtools
