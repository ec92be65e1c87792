// nox-live on a disk that fills up: a take, a screenshot or a preset that cannot be
// written is one line naming the file the user asked for and the reason, nothing
// half written stays behind, and the session goes on (its panel still records and
// saves) to its end. A small tmpfs is the full disk (see SmallDisk for machines that
// may not mount one).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "LiveRun.h"
#include "MediaClips.h"
#include "SmallDisk.h"
#include "StageTestSupport.h"
#include "ToolRun.h"
#include "VideoSource.h"

namespace noxtools {
namespace {

int64_t FramesIn(const std::string& path) {
  noxrender::VideoSource video(path, -1);
  noxrender::Image frame;
  int64_t frames = 0;
  while (video.Next(&frame)) ++frames;
  return frames;
}

// `pattern` with "%" standing for `reason` and "#" for a count above 0, as a take's
// frames are: how many fit before the disk is full depends on the encoder's threads.
bool Matches(const std::string& line, std::string pattern, const std::string& reason) {
  const size_t percent = pattern.find('%');
  if (percent != std::string::npos) pattern.replace(percent, 1, reason);
  const size_t hash = pattern.find('#');
  if (hash == std::string::npos) return line == pattern;
  const std::string head = pattern.substr(0, hash), tail = pattern.substr(hash + 1);
  if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string count = line.substr(head.size(), line.size() - head.size() - tail.size());
  return count.find_first_not_of("0123456789") == std::string::npos && count != "0" &&
         count[0] != '0';
}

TEST(LiveFullDisk, AnOutputThatCannotBeWrittenIsOneLineAndTheSessionGoesOn) {
  struct Case {
    const char* name;
    bool clipWithSound;  // in.mov, 6 frames with a tone under them, in the run's folder
    size_t room;         // left on the disk before the run
    bool runOnDisk;      // the run's folder is the full disk (the panel's files go there)
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> lines;  // all of standard error
    std::vector<std::string> made;   // files written into the run's own folder
    std::string take;                // a take said to be recorded, played back
    // The run also writes a take elsewhere, which only a disk that is full, not a
    // limit on the size of every file, lets through.
    bool onlyOnAFullDisk = false;
  } cases[] = {
      {"the disk fills during a take; the session plays on to its screenshot",
       false,
       16 << 10,
       false,
       {"--script-frames", "60", "--record", "disk/take.mov", "--screenshot", "shot.png"},
       1,
       {"nox-live: cannot write disk/take.mov: %; the take (# frames) is "
        "not kept"},
       {"shot.png"},
       ""},
      {"the take fits only until it is finished",
       false,
       4 << 10,
       false,
       {"--script-frames", "1", "--record", "disk/take.mov"},
       1,
       {"nox-live: cannot write disk/take.mov: %; the take (2 frames) is "
        "not kept"},
       {},
       ""},
      {"a take on a full disk cannot begin; the panel's Record still records",
       false,
       0,
       false,
       {"--script-frames", "3", "--record", "disk/take.mov", "--script-record"},
       1,
       {"nox-live: cannot write disk/take.mov: cannot write the file header (%)",
        "nox-live: recorded # frames to nox-live-0001.mov"},
       {"nox-live-0001.mov"},
       "nox-live-0001.mov",
       true},
      {"a take, a screenshot and a preset on a full disk: each is tried and said",
       false,
       0,
       false,
       {"--script-frames", "2", "--record", "disk/take.mov", "--screenshot", "disk/shot.png",
        "--save-preset", "disk/look.preset"},
       1,
       {"nox-live: cannot write disk/take.mov: cannot write the file header (%)",
        "nox-live: cannot write disk/shot.png: %",
        "nox-live: cannot write preset disk/look.preset: %"},
       {},
       ""},
      {"the take of a looping clip and its sound fills the disk",
       true,
       16 << 10,
       false,
       {"in.mov", "--script-frames", "60", "--record", "disk/take.mov"},
       1,
       {"nox-live: cannot write disk/take.mov: %; the take (# frames) is "
        "not kept"},
       {"in.mov", "tone.wav"},
       ""},
      {"the panel's take fills the disk; its Save still saves there",
       false,
       16 << 10,
       true,
       {"--script-frames", "60", "--script-record", "--script-save", "--screenshot", "../shot.png"},
       0,
       {"nox-live: cannot write nox-live-0001.mov: %; the take (# frames) "
        "is not kept"},
       {"shot.png"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SmallDisk disk(dir / "disk");
    if (c.onlyOnAFullDisk && !disk.mounted()) continue;
    if (c.clipWithSound) {
      WriteFileBytes(dir / "tone.wav", Wav(1600, true));
      WriteClipWithSound(dir / "in.mov", dir / "tone.wav", 6);
      if (::testing::Test::HasFatalFailure()) return;
    }
    disk.LeaveRoom(c.room);
    ASSERT_EQ(disk.room(), c.room);
    std::vector<std::string> args = {"--plugin", ProbePluginPath(), "--size", "64x36"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunLiveUnder(disk.Limit(), args, c.runOnDisk ? disk.path() : dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), c.lines.size()) << r.err;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(Matches(lines[i], c.lines[i], disk.reason())) << r.err;

    // Nothing half written stays on the disk; what the panel saved after a failed
    // take found the room the take gave back.
    std::vector<std::string> onDisk = disk.OwnFiles();
    if (c.runOnDisk) onDisk.push_back("nox-live.preset");
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(ListFolder(disk.path()), onDisk);
    std::vector<std::string> made = c.made;
    made.push_back("disk");
    std::sort(made.begin(), made.end());
    EXPECT_EQ(ListFolder(dir.path()), made);
    if (!c.take.empty()) {
      EXPECT_EQ(FramesIn(dir / c.take), RecordedFrames(r.err, c.take));
    }
  }
}

// The process whose working file ".NAME.partial-PID.mov" was created in `folder` and
// then removed (its take failed), from the folder's own events, so that no state in
// between can be missed; 0 if none within the wait (a guard against a hang only).
pid_t WaitForAFailedTake(int events, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{events, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    const ssize_t n = ::read(events, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_DELETE) == 0 || event->len == 0) continue;
      const long long pid = NumberBetween(event->name, "." + name + ".partial-", ".mov");
      if (pid > 0) return pid_t(pid);
    }
  }
  return 0;
}

TEST(LiveFullDisk, APlayingSessionGoesOnAfterItsTakeFailedAndQuitsWhenAsked) {
  TempDir dir;
  SmallDisk disk(dir / "disk");
  disk.LeaveRoom(16 << 10);
  const int events = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(events, 0);
  ASSERT_GE(::inotify_add_watch(events, disk.path().c_str(), IN_DELETE), 0);
  auto run = std::async(std::launch::async, [&] {
    return RunLiveUnder(disk.Limit(),
                        {"--plugin", ProbePluginPath(), "--size", "64x36", "--script-frames",
                         "100000", "--record", "disk/take.mov"},
                        dir.path());
  });
  const pid_t pid = WaitForAFailedTake(events, "take.mov");
  ::close(events);
  ASSERT_GT(pid, 0) << "no take failed";
  // Playing on after the failure, the session ends as Ctrl-C ends it.
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  const ToolResult r = run.get();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 130) << r.err;
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Matches(lines[0],
                      "nox-live: cannot write disk/take.mov: %; the take (# frames) is not kept",
                      disk.reason()))
      << r.err;
  EXPECT_EQ(ListFolder(disk.path()), disk.OwnFiles());
}

}  // namespace
}  // namespace noxtools
