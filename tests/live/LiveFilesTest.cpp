// nox-live never destroys a file and never loses a take: every file it would write
// over an input or over a file it did not write is refused with one line, leaving
// every file byte-identical; recordings from the panel take the next free number;
// Ctrl-C and SIGTERM during a recording finish the file with every frame recorded;
// what a hard kill leaves is removed by the next run, which names it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LiveRun.h"
#include "MediaClips.h"
#include "OutputFile.h"
#include "PngFiles.h"
#include "ToolRun.h"
#include "VideoSource.h"

namespace noxtools {
namespace {

// Every file in the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // Keyed by name, so two snapshots differ when a file is added, removed or changed. Hidden
  // working files are listed as well.
  std::map<std::string, std::string> files;
  for (const std::string& name : ListFolder(folder))
    files[name] = ReadFileBytes(folder + "/" + name);
  return files;
}

// A small clip of ours (nox-render through the copying probe effect).
void MakeClip(const std::string& dir, const std::string& name) {
  const ToolResult r = RunTool(
      {"--plugin", ProbePluginPath(), "--size", "64x36", "--frames", "6", "--out", name, "-q"}, "",
      dir);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
}

// Every byte is 170, alpha included; the tests care about the file, not the picture.
void MakePicture(const std::string& path) {
  ASSERT_TRUE(WriteRGBA(path, 8, 6, std::vector<uint8_t>(8 * 6 * 4, 170)));
}

// Reads the clip to its end, so the number is what a reader really gets and can be held against
// the count the program reports.
int64_t FramesIn(const std::string& path) {
  noxrender::VideoSource video(path, -1);
  noxrender::Image frame;
  int64_t frames = 0;
  while (video.Next(&frame)) ++frames;
  return frames;
}

const std::vector<std::string> kProbe = {"--plugin", ProbePluginPath(), "--size", "64x36"};

// Puts the probe plug-in and the small size in front of a case's own arguments. The vector is
// taken by value, so the caller's list stays as it is.
std::vector<std::string> With(std::vector<std::string> args) {
  args.insert(args.begin(), kProbe.begin(), kProbe.end());
  return args;
}

// Each case prepares a folder, records its content, runs the command that must be refused and
// compares the folder again. A working file left behind fails the comparison just as a changed
// input does.
TEST(LiveFiles, EveryRefusedOutputLeavesEveryFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> prepare;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"recording over its own input",
       [](const std::string& d) { MakeClip(d, "victim.mov"); },
       {"victim.mov", "--script-frames", "2", "--record", "victim.mov"},
       2,
       "nox-live: output victim.mov is the input victim.mov; nox-live never writes over its "
       "input, choose another --record"},
      {"recording over a file of the user's",
       [](const std::string& d) { WriteFileBytes(d + "/keep.mov", "someone's edit"); },
       {"--script-frames", "2", "--record", "keep.mov"},
       2,
       "nox-live: output keep.mov exists and is not nox-live output"},
      {"recording over a video that is not ours",
       [](const std::string& d) {
         // Starts from a real clip of ours, so the marker is all that sets the refused file apart
         // from one that may be replaced.
         MakeClip(d, "other.mov");
         // The same clip without our marker: a video from another program.
         std::string bytes = ReadFileBytes(d + "/other.mov");
         size_t at = bytes.find("nox-render");
         // If the marker were not in the file, the loop below would change nothing and the case
         // would test one of our own clips.
         ASSERT_NE(at, std::string::npos);
         for (; at != std::string::npos; at = bytes.find("nox-render", at)) {
           // Both names are 10 bytes long, so the file keeps its length and the offsets inside the
           // container still hold. The search may resume at the same place, as the new text does
           // not contain the old one.
           bytes.replace(at, 10, "other-tool");
         }
         WriteFileBytes(d + "/other.mov", bytes);
       },
       {"--script-frames", "2", "--record", "other.mov"},
       2,
       "nox-live: output other.mov exists and is not nox-live output"},
      {"screenshot over its input picture",
       [](const std::string& d) { MakePicture(d + "/logo.png"); },
       {"logo.png", "--script-frames", "2", "--screenshot", "logo.png"},
       2,
       "nox-live: output logo.png is the input logo.png; nox-live never writes over its input, "
       "choose another --screenshot"},
      {"preset over a photograph",
       [](const std::string& d) { MakePicture(d + "/astronaut.png"); },
       {"--script-frames", "2", "--save-preset", "astronaut.png"},
       2,
       "nox-live: output astronaut.png exists and is not nox-live output"},
      {"preset over a hand-written preset",
       [](const std::string& d) { WriteFileBytes(d + "/look.preset", "# mine\nSize = 0.4\n"); },
       {"--script-frames", "2", "--save-preset", "look.preset"},
       2,
       "nox-live: output look.preset exists and is not nox-live output"},
      {"screenshot into the folder of its input frames",
       [](const std::string& d) {
         ::mkdir((d + "/shots").c_str(), 0777);
         MakePicture(d + "/shots/a.png");
       },
       {"shots", "--script-frames", "2", "--screenshot", "shots"},
       2,
       "nox-live: output shots is the input shots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir.path());
    const auto before = Snapshot(dir.path());
    const ToolResult r = RunLive(With(c.args), dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // The message is only the beginning of the line; the newline count after it makes sure that
    // nothing else was said.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Compared inside EXPECT_TRUE, so a failure does not print the bytes of whole videos.
    EXPECT_TRUE(Snapshot(dir.path()) == before);
  }
}

TEST(LiveFiles, PanelRefusalIsOneLineAndTheSessionGoesOn) {
  TempDir dir;
  // This is the name the panel's save writes to, so a file already there without our mark forces
  // the refusal.
  WriteFileBytes(dir / "nox-live.preset", "# my look\nSize = 0.4\n");
  const ToolResult r = RunLive(
      With({"--script-frames", "2", "--script-save", "--screenshot", "shot.png"}), dir.path());
  // The session went on to its end and its screenshot.
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  // The whole of standard error is compared, so a second line or a repeated warning would fail
  // too. Unlike a refused command-line output, which exits with 2, this refusal leaves the exit
  // code at 0.
  EXPECT_EQ(r.err,
            "nox-live: output nox-live.preset exists and is not nox-live output; nox-live "
            "replaces only its own earlier preset files, so choose another name or move the "
            "file away\n");
  EXPECT_EQ(ReadFileBytes(dir / "nox-live.preset"), "# my look\nSize = 0.4\n");
  EXPECT_TRUE(Exists(dir / "shot.png"));
}

// The second pass saves over the first one's file. Empty standard error shows that the file was
// recognised as our own, and the value 0.6 that it was really rewritten.
TEST(LiveFiles, PanelSaveWritesAPresetItMayReplaceLater) {
  TempDir dir;
  for (const char* size : {"0.3", "0.6"}) {
    const ToolResult r = RunLive(With({"--script-frames", "2", "--script-set",
                                       std::string("Output Level=") + size, "--script-save"}),
                                 dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  // The newlines on both sides tie the match to a whole line, so a value such as 0.65 would not
  // pass.
  EXPECT_NE(ReadFileBytes(dir / "nox-live.preset").find("\nOut_Level = 0.6\n"), std::string::npos)
      << ReadFileBytes(dir / "nox-live.preset");
}

TEST(LiveFiles, OwnEarlierOutputIsReplaced) {
  TempDir dir;
  const std::vector<std::string> args =
      With({"--script-frames", "2", "--screenshot", "shot.png", "--save-preset", "look.preset"});
  const ToolResult first = RunLive(args, dir.path());
  ASSERT_TRUE(first.exited && first.exitCode == 0) << first.Describe();
  // Mode changes between the runs, so finding it in the preset proves that the second run replaced
  // the file and did not just leave the first one there.
  const ToolResult second =
      RunLive(With({"--script-frames", "2", "--script-set", "Mode=Probe", "--screenshot",
                    "shot.png", "--save-preset", "look.preset"}),
              dir.path());
  ASSERT_TRUE(second.exited && second.exitCode == 0) << second.Describe();
  EXPECT_NE(ReadFileBytes(dir / "look.preset").find("\nMode = Probe\n"), std::string::npos);
  EXPECT_TRUE(noxrender::IsOurOutput(dir / "shot.png", noxrender::OutputKind::kPicture));
  // Exactly the two outputs: no numbered copies and no working files.
  EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"look.preset", "shot.png"}));
}

TEST(LiveFiles, PanelRecordTakesTheNextFreeNumber) {
  TempDir dir;
  // The user's files under the old default name and under the first take's name.
  WriteFileBytes(dir / "nox-live.mov", "an earlier take, kept by hand");
  // Takes number 0001, so the first run has to go on to 0002, and the second finds 0002 taken by
  // the first and uses 0003.
  WriteFileBytes(dir / "nox-live-0001.mov", "a file of the user's");
  const auto before = Snapshot(dir.path());
  for (const char* expected : {"nox-live-0002.mov", "nox-live-0003.mov"}) {
    SCOPED_TRACE(expected);
    const ToolResult r = RunLive(With({"--script-frames", "3", "--script-record"}), dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    const int64_t recorded = RecordedFrames(r.err, expected);
    // Pressed on the first frame: every later frame of the six shown.
    EXPECT_EQ(recorded, 5) << r.err;
    EXPECT_EQ(FramesIn(dir / expected), recorded);
  }
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFileBytes(dir / name), bytes) << name;
  // The two files of the user's and the two takes make four; a working file left behind would make
  // five.
  EXPECT_EQ(ListFolder(dir.path()).size(), before.size() + 2);
}

// The working file of a recording: ".NAME.partial-PID.mov". Answers the PID once the
// file holds more than a header, or 0 after the wait.
pid_t WaitForRecording(const std::string& dir, const std::string& name) {
  // The steady clock does not jump when the system time is set, so the wait keeps its length.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& entry : ListFolder(dir)) {
      // The process id is read from the file's name: ".take.mov.partial-4711.mov" gives 4711.
      // Anything not above 0 is passed over, which matters because kill() treats 0 and negative
      // numbers as process groups.
      const long long pid = noxtools::NumberBetween(entry, "." + name + ".partial-", ".mov");
      struct stat st {};
      // The file may be renamed or removed between the listing and this call, so a failing stat
      // only means another round.
      if (pid > 0 && ::stat((dir + "/" + entry).c_str(), &st) == 0 && st.st_size > 20000)
        return pid_t(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// The recording is asked for far more frames than it will reach, so the signal always ends it. The
// frame count the program reports must then match what the finished file holds.
TEST(LiveFiles, InterruptedRecordingKeepsEveryFrameRecorded) {
  struct Case {
    const char* name;
    int signal;
  } cases[] = {{"Ctrl-C", SIGINT}, {"SIGTERM", SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // RunLive returns only when the program has ended, so it runs on a second thread while this
    // one watches the folder. The future is declared after dir and so destroyed first; its
    // destructor waits for the run, which keeps the folder alive while the thread still uses it.
    auto run = std::async(std::launch::async, [&] {
      return RunLive(With({"--script-frames", "100000", "--record", "take.mov"}), dir.path());
    });
    const pid_t pid = WaitForRecording(dir.path(), "take.mov");
    ASSERT_GT(pid, 0) << "no recording began";
    // Goes to the process named by the working file, which is the one that records, whatever
    // started it.
    ASSERT_EQ(::kill(pid, c.signal), 0);
    const ToolResult r = run.get();
    ASSERT_TRUE(r.exited) << r.Describe();
    // 130 is 128 + 2, the shell's number for SIGINT. SIGTERM is expected to answer the same, not
    // 143.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const int64_t recorded = RecordedFrames(r.err, "take.mov");
    EXPECT_GT(recorded, 1) << r.err;
    EXPECT_EQ(FramesIn(dir / "take.mov"), recorded);
    // The working file must be gone under its hidden name once the take has its final one.
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"take.mov"});
  }
}

TEST(LiveFiles, AFileThatAppearsUnderTheTakesNameIsKept) {
  TempDir dir;
  auto run = std::async(std::launch::async, [&] {
    return RunLive(With({"--script-frames", "100000", "--record", "take.mov"}), dir.path());
  });
  const pid_t pid = WaitForRecording(dir.path(), "take.mov");
  ASSERT_GT(pid, 0) << "no recording began";
  // Written after the recording began, so the check at the start found the name free. Only a
  // second look when the take is finished can notice the file.
  WriteFileBytes(dir / "take.mov", "saved here meanwhile by another program");
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  const ToolResult r = run.get();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_EQ(ReadFileBytes(dir / "take.mov"), "saved here meanwhile by another program");
  EXPECT_NE(r.err.find("nox-live: warning: take.mov appeared while recording and is not ours; "
                       "it is kept, and the take went to take-2.mov\n"),
            std::string::npos)
      << r.err;
  const int64_t recorded = RecordedFrames(r.err, "take-2.mov");
  EXPECT_GT(recorded, 1) << r.err;
  EXPECT_EQ(FramesIn(dir / "take-2.mov"), recorded);
  // Both files and nothing else: the other program's under the name asked for, the take beside it.
  EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"take-2.mov", "take.mov"}));
}

TEST(LiveFiles, WhatAHardKillLeftIsRemovedByTheNextRunAndNamed) {
  TempDir dir;
  auto run = std::async(std::launch::async, [&] {
    return RunLive(With({"--script-frames", "100000", "--record", "take.mov"}), dir.path());
  });
  const pid_t pid = WaitForRecording(dir.path(), "take.mov");
  ASSERT_GT(pid, 0) << "no recording began";
  // SIGKILL cannot be caught, so the program gets no chance to finish or remove its working file.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Waits until the run is over before the folder is listed. Its result is not checked, since a
  // killed run has no exit code to hold to.
  run.get();
  const std::string left = ".take.mov.partial-" + std::to_string(pid) + ".mov";
  ASSERT_EQ(ListFolder(dir.path()), std::vector<std::string>{left});

  // Another hidden file of the same shape that we did not write is named, not removed.
  const std::string foreign = ".notes.txt.partial-" + std::to_string(pid) + ".txt";
  WriteFileBytes(dir / foreign, "someone's notes");
  // The recording was nox-live's and the run that clears up is nox-render's, so the two tools must
  // recognise each other's leftovers.
  const ToolResult next = RunTool(
      {"--plugin", ProbePluginPath(), "--size", "16x16", "--frames", "1", "--out", "o.mov", "-q"},
      "", dir.path());
  ASSERT_TRUE(next.exited && next.exitCode == 0) << next.Describe();
  EXPECT_NE(next.err.find("nox-render: removed " + left + ", left by an interrupted run (process " +
                          std::to_string(pid) + ")\n"),
            std::string::npos)
      << next.err;
  EXPECT_NE(next.err.find("nox-render: warning: " + foreign +
                          " looks left by an interrupted run (process " + std::to_string(pid) +
                          " is gone) but carries no mark of ours; it is left in place\n"),
            std::string::npos)
      << next.err;
  EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{foreign, "o.mov"}));
}

// The cases are worked in samples at 8 kHz. Six frames at 30 fps last 0.2 s, or 1600 samples. In
// the loop case the clip holds just that much, and the ten frames shown need about 2667, so some
// 1067 come from its start again.
TEST(LiveFiles, TakeCarriesTheClipsSoundOfTheFramesRecorded) {
  struct Case {
    const char* name;
    uint32_t samples;  // of tone at 8 kHz under the clip
    int clipFrames;    // at 30 fps
    const char* scriptFrames;
    int shown;  // twice the script's frames, every one recorded
  } cases[] = {
      {"the start of a longer clip", 8000, 30, "3", 6},
      // 6 frames and their 0.2 s of sound, then 4 frames of the clip again.
      {"across a loop", 1600, 6, "5", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "tone.wav", Wav(c.samples, true));
    WriteClipWithSound(dir / "in.mov", dir / "tone.wav", c.clipFrames);
    if (::testing::Test::HasFatalFailure()) return;
    const ToolResult r = RunLive(
        With({"in.mov", "--script-frames", c.scriptFrames, "--record", "take.mov"}), dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    // The sound checks below use c.shown as the length, so they mean nothing unless exactly that
    // many frames were recorded.
    ASSERT_EQ(RecordedFrames(r.err, "take.mov"), c.shown) << r.err;
    // To the sample (one sample of rounding per stretch).
    EXPECT_NEAR(AudioSeconds(dir / "take.mov"), c.shown / 30.0, 2.0 / 8000.0);
    int streams = 0;
    const std::string in = AudioBytes(dir / "in.mov", &streams);
    const std::string take = AudioBytes(dir / "take.mov", &streams);
    EXPECT_EQ(streams, 1);
    // The clip's own sound from its start (and from its start again after a loop).
    const size_t first = std::min(in.size(), take.size());
    // Compares as far as both reach: the whole take when the clip is longer, the whole clip when
    // the take loops.
    EXPECT_TRUE(take.substr(0, first) == in.substr(0, first));
    // Only the loop case gets here. What follows the clip's full sound must equal the clip's
    // beginning, with no gap or silence at the seam.
    if (take.size() > in.size()) {
      EXPECT_TRUE(take.substr(in.size()) == in.substr(0, take.size() - in.size()));
    }
  }
}

TEST(LiveFiles, TakeCarriesCompressedSoundToWithinAFrame) {
  // AAC packets (1024 samples, 21 ms at 48 kHz) are not cut: the take's sound ends
  // within half a packet of its last frame, a frame at most.
  struct Case {
    const char* name;
    const char* take;
    const char* scriptFrames;
    int shown;
  } cases[] = {
      {"into .mov", "take.mov", "3", 6},
      {"into .mp4", "take.mp4", "5", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteAacTone(dir / "tone.m4a", 2.0);
    WriteClipWithSound(dir / "in.mov", dir / "tone.m4a", 30);
    if (::testing::Test::HasFatalFailure()) return;
    const ToolResult r = RunLive(
        With({"in.mov", "--script-frames", c.scriptFrames, "--record", c.take}), dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    ASSERT_EQ(RecordedFrames(r.err, c.take), c.shown) << r.err;
    // For six frames, 0.2 s is 9600 samples or 9.375 packets; the nearest whole number, 9, gives
    // 0.192 s. For ten frames, 15.625 packets round to 16, about 0.341 s instead of 0.333 s. Both
    // lie well within the one frame allowed.
    EXPECT_NEAR(AudioSeconds(dir / c.take), c.shown / 30.0, 1.0 / 30.0);
    int streams = 0;
    const std::string in = AudioBytes(dir / "in.mov", &streams);
    const std::string take = AudioBytes(dir / c.take, &streams);
    EXPECT_EQ(streams, 1);
    // An empty take would pass the two comparisons that follow, so it is ruled out first.
    ASSERT_FALSE(take.empty());
    EXPECT_LT(take.size(), in.size());
    // The same bytes as the start of the clip's sound: the packets were copied, not encoded again.
    EXPECT_TRUE(take == in.substr(0, take.size()));
  }
}

// The run still succeeds and the picture is recorded; only the sound is dropped, with one warning.
TEST(LiveFiles, TakeInAFormatWithoutTheClipsSoundSaysSoOnce) {
  TempDir dir;
  WriteFileBytes(dir / "tone.wav", Wav(1600, true));
  WriteClipWithSound(dir / "in.mov", dir / "tone.wav", 6);
  if (::testing::Test::HasFatalFailure()) return;
  const ToolResult r =
      RunLive(With({"in.mov", "--script-frames", "2", "--record", "take.webm"}), dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const std::string note =
      "nox-live: warning: the input's pcm_s16le audio cannot go into .webm files; written "
      "without sound\n";
  const size_t at = r.err.find(note);
  EXPECT_NE(at, std::string::npos) << r.err;
  // Searches again from one character past the first hit, so a repeated warning is found.
  EXPECT_EQ(r.err.find(note, at + 1), std::string::npos) << r.err;
  int streams = 0;
  AudioBytes(dir / "take.webm", &streams);
  // The file must have no audio stream at all, not an empty one.
  EXPECT_EQ(streams, 0);
}

// A process id that is certainly gone: a child that has ended and been reaped.
pid_t DeadPid() {
  const pid_t child = ::fork();
  // _exit leaves at once, so the child does not run the test program's exit handlers or flush its
  // copy of buffered output. The waitpid below matters too: until it is reaped, an ended child
  // still holds its process id.
  if (child == 0) _exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

void Mark(const std::string& path) {
  // The value is the 7 letters of "partial" without the closing zero; flag 0 creates the attribute
  // or replaces it. The temporary folder's file system has to support extended attributes, or this
  // assertion fails.
  ASSERT_EQ(::setxattr(path.c_str(), noxrender::kWorkingMarkerAttribute, "partial", 7, 0), 0);
}

// A leftover goes only if its process is dead, it carries the mark, and a folder holds nothing but
// our frames. Each kept case breaks one of these three conditions, so a failure points at the rule
// that was lost.
TEST(LiveFiles, LeftoversAreRemovedOnlyWhenProvablyOurs) {
  const std::string dead = std::to_string(DeadPid());
  // The test's own process serves as the running one, since it certainly lives as long as the
  // check.
  const std::string alive = std::to_string(::getpid());
  struct Case {
    const char* name;
    std::string entry;
    std::function<void(const std::string& path)> make;
    const char* said;  // the line about it, empty for none
    bool removed;
  } cases[] = {
      {"marked file of a dead run", ".a.mov.partial-" + dead + ".mov",
       [](const std::string& p) {
         WriteFileBytes(p, "half a take");
         Mark(p);
       },
       "removed", true},
      {"unmarked file", ".a.mov.partial-" + dead + ".mov",
       [](const std::string& p) { WriteFileBytes(p, "someone's"); },
       "carries no mark of ours; it is left in place", false},
      {"marked frame folder of a dead run", ".frames.partial-" + dead,
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0777);
         // A name of the shape our frames have, unlike notes.txt in the case of the user's file.
         WriteFileBytes(p + "/frame_0000.png", "a frame");
         Mark(p);
       },
       "removed", true},
      {"marked folder holding a user's file", ".frames.partial-" + dead,
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0777);
         WriteFileBytes(p + "/notes.txt", "mine");
         Mark(p);
       },
       "holds files that are not ours; it is left in place", false},
      {"marked file of a running process", ".a.mov.partial-" + alive + ".mov",
       [](const std::string& p) {
         WriteFileBytes(p, "being written");
         Mark(p);
       },
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir / c.entry);
    // Mark asserts inside a helper, which stops only the helper; without its mark the file would
    // test a different rule.
    if (::testing::Test::HasFatalFailure()) return;
    const ToolResult r = RunTool(
        {"--plugin", ProbePluginPath(), "--size", "16x16", "--frames", "1", "--out", "o.mov", "-q"},
        "", dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    // A file that is still being written is left alone without a word, so an ordinary second run
    // beside it stays quiet.
    if (*c.said == '\0') {
      EXPECT_TRUE(r.err.empty()) << r.err;
    } else {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(c.entry), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(Exists(dir / c.entry), !c.removed);
  }
}

TEST(LiveFiles, NoxLiveNamesAndRemovesLeftoversToo) {
  TempDir dir;
  const std::string dead = std::to_string(DeadPid());
  const std::string ours = ".take.mov.partial-" + dead + ".mov";
  // Differs from ours only in its ending and in having no mark, so the name alone must not be
  // enough to remove it.
  const std::string theirs = ".take.mov.partial-" + dead + ".tmp";
  WriteFileBytes(dir / ours, "half a take");
  Mark(dir / ours);
  WriteFileBytes(dir / theirs, "someone's");
  if (::testing::Test::HasFatalFailure()) return;
  const ToolResult r = RunLive(With({"--script-frames", "1"}), dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  // The full text is compared, so the order of the two lines counts as well as their wording.
  EXPECT_EQ(r.err, "nox-live: removed " + ours + ", left by an interrupted run (process " + dead +
                       ")\nnox-live: warning: " + theirs +
                       " looks left by an interrupted run (process " + dead +
                       " is gone) but carries no mark of ours; it is left in place\n");
  EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{theirs});
}

}  // namespace
}  // namespace noxtools
