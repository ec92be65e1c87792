// nox-render on a disk that fills up: one line naming the output as the user gave it
// and the reason, exit status 1, no crash, and the earlier render under that name and
// every other file kept as they were. A small tmpfs is the full disk (see SmallDisk for
// machines that may not mount one).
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

// `pattern` with "%" standing for `reason` and "#" for digits: a frame's number
// depends on how many fit.
bool Matches(const std::string& text, std::string pattern, const std::string& reason) {
  const size_t percent = pattern.find('%');
  if (percent != std::string::npos) pattern.replace(percent, 1, reason);
  const size_t hash = pattern.find('#');
  if (hash == std::string::npos) return text == pattern;
  const std::string head = pattern.substr(0, hash), tail = pattern.substr(hash + 1);
  if (text.size() <= head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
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
    size_t room;        // left on the disk before the render
    const char* error;  // all of standard error ("%": the reason, "#": a frame's number)
  } cases[] = {
      {"a video that fills the disk", "disk/out.mov", 30, 40 << 10,
       "nox-render: cannot write disk/out.mov: %\n"},
      {"a video that fits only until it is finished", "disk/out.mov", 2, 4 << 10,
       "nox-render: cannot write disk/out.mov: %\n"},
      {"a VP9 video on a full disk", "disk/out.webm", 30, 0,
       "nox-render: cannot write disk/out.webm: %\n"},
      {"PNG frames, named in the folder asked for", "disk/frames", 30, 0,
       "nox-render: cannot write disk/frames/frame_#.png: %\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SmallDisk disk(dir / "disk");
    const std::vector<std::string> probe = {"--plugin", ProbePluginPath(), "--size", "64x36"};
    auto render = [&](int frames, const std::vector<std::string>& limit) {
      std::vector<std::string> args = limit;
      args.push_back(ToolPath());
      args.insert(args.end(), probe.begin(), probe.end());
      for (const std::string& a : {std::string("--frames"), std::to_string(frames),
                                   std::string("--out"), std::string(c.out)})
        args.push_back(a);
      const std::string program = args.front();
      return RunProgram(program, std::vector<std::string>(args.begin() + 1, args.end()), "",
                        dir.path());
    };
    const ToolResult earlier = render(1, {});
    ASSERT_TRUE(earlier.exited && earlier.exitCode == 0) << earlier.Describe();
    WriteFileBytes(disk / "notes.txt", "the user's own");
    disk.LeaveRoom(c.room);
    ASSERT_EQ(disk.room(), c.room);
    const auto before = Snapshot(disk.path());
    const std::vector<std::string> names = ListFolder(disk.path());

    const ToolResult r = render(c.frames, disk.Limit());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Matches(r.err, c.error, disk.reason())) << r.err;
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
    disk.LeaveRoom(8 << 10);
    const std::string path = disk / c.file;
    const std::string line = "cannot write " + path + ": " + disk.reason();
    noxrender::VideoSettings settings;
    settings.size = {64, 48};
    settings.timeBase = {1, 25};
    settings.frameRate = {25, 1};
    {
      const FileSizeLimit limit(disk);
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
      EXPECT_EQ(ListFolder(disk.path()), disk.OwnFiles());
    }
    EXPECT_EQ(ListFolder(disk.path()), disk.OwnFiles());
  }
}

}  // namespace
}  // namespace noxtools
