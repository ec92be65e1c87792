// A bad preset never ends a live session, however it is loaded (the panel's Load
// button, a number key, OSC /nox/preset): keyframes, an unknown parameter, an option
// number past the list, a folder, an empty or a binary file are each one line on
// standard error (and in the panel), and the settings stay as they were, even those
// a bad preset names before its fault. The session runs to its end and saves them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StageTestSupport.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

struct BadPreset {
  const char* name;
  const char* file;     // in the folder given
  const char* content;  // null: a folder of that name
  size_t size;
  const char* said;  // the one line, after "nox-live: " (and "ignored OSC ...: "), for PATH
};

// Each names Out_Level before its fault, so a preset applied in part would show.
const BadPreset kBadPresets[] = {
    {"a keyframed value", "1-ramp.preset", "Out_Level = 0.5\nMode = Pass@0,Probe@1\n", 0,
     "preset PATH: Mode=Pass@0,Probe@1: keyframes move a value over a render's "
     "time in nox-render; nox-live takes one value"},
    {"an unknown parameter", "2-unknown.preset", "Out_Level = 0.5\nColour = red\n", 0,
     "preset PATH: unknown parameter \"Colour\"; valid names: Mode, Out_Level (Output Level), "
     "Invert_Blue (Invert Blue), Caption"},
    {"an option number past the list", "3-option.preset", "Out_Level = 0.5\nMode = 7\n", 0,
     "preset PATH: parameter \"Mode\" has no option 7; options: 0 \"Pass\", 1 "
     "\"Probe\", 2 \"Clock Env\""},
    {"an empty file", "4-empty.preset", "", 0, "preset PATH is empty"},
    {"a binary file", "5-binary.preset", "Out_Level = 0.5\n\0\x01\x02\xff\xfe PNG\n", 26,
     "preset PATH is not a text file (a preset is NAME = VALUE lines)"},
    {"a folder", "6-folder.preset", nullptr, 0, "preset PATH is a folder; name a preset file"},
};

// What the session holds before the bad load and saves after it.
const std::vector<std::string> kKept = {"Mode = Probe", "Out_Level = 0.25", "Invert_Blue = off",
                                        "Caption = probe"};
const std::vector<std::string> kSetUp = {"--set", "Mode=Probe", "--set", "Out_Level=0.25"};

void Make(const std::string& folder, const BadPreset& p) {
  const std::string path = folder + "/" + p.file;
  if (p.content == nullptr) {
    ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
  } else {
    WriteFileBytes(path, std::string(p.content, p.size > 0 ? p.size : std::strlen(p.content)));
  }
}

// The line said about the preset at `path`.
std::string Said(const BadPreset& p, const std::string& path) {
  std::string line = p.said;
  line.replace(line.find("PATH"), 4, path);
  return line;
}

// Lines of standard error that name a preset file of the folder.
std::vector<std::string> LinesAbout(const std::string& err, const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(err)) {
    if (line.find(folder + "/") != std::string::npos) found.push_back(line);
  }
  return found;
}

std::vector<std::string> LiveCommand(const std::vector<std::string>& args) {
  std::vector<std::string> all = {NOX_LIVE_PATH, "--plugin", ProbePluginPath(), "--size", "64x36"};
  all.insert(all.end(), kSetUp.begin(), kSetUp.end());
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

ToolResult RunLive(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> all = {"-a", "-s", "-screen 0 1280x800x24"};
  for (const std::string& a : LiveCommand(args)) all.push_back(a);
  return RunProgram("/usr/bin/xvfb-run", all, "", dir);
}

TEST(LivePresetLoad, TheLoadButtonRefusesABadPresetInOneLine) {
  for (const BadPreset& p : kBadPresets) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    // The panel's preset field holds nox-live.preset.
    BadPreset named = p;
    named.file = "nox-live.preset";
    Make(dir.path(), named);
    if (::testing::Test::HasFatalFailure()) return;
    const ToolResult r = RunLive(
        {"--script-frames", "3", "--script-load", "--save-preset", "saved.preset"}, dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    EXPECT_EQ(PresetSettings(dir / "saved.preset"), kKept) << r.err;
    std::vector<std::string> about;
    for (const std::string& line : Lines(r.err)) {
      if (line.find("nox-live.preset") != std::string::npos) about.push_back(line);
    }
    EXPECT_EQ(about, std::vector<std::string>{"nox-live: " + Said(p, "nox-live.preset")}) << r.err;
  }
}

// Runs nox-live on a virtual display and presses `keys` in its window once it is up
// (xdotool), each followed by a moment for the frame loop to see it, then q.
ToolResult PressKeys(const std::vector<std::string>& args, const std::vector<std::string>& keys,
                     const std::string& dir) {
  std::string script =
      "\"$0\" \"$@\" & pid=$!\n"
      "id=$(xdotool search --sync --onlyvisible --name '^nox-live' | head -n 1)\n"
      "sleep 0.5\n";
  for (const std::string& key : keys)
    script += "xdotool key --window \"$id\" " + key + "; sleep 0.7\n";
  script += "xdotool key --window \"$id\" q; wait $pid\n";
  std::vector<std::string> all = {"-a", "-s", "-screen 0 1280x800x24", "/bin/sh", "-c", script};
  for (const std::string& a : LiveCommand(args)) all.push_back(a);
  return RunProgram("/usr/bin/xvfb-run", all, "", dir, {}, 120);
}

TEST(LivePresetLoad, NumberKeysRefuseEachBadPresetInOneLineAndPlayOn) {
  ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup.sh)";
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "looks").c_str(), 0777), 0);
  std::vector<std::string> keys;
  std::vector<std::string> said;
  for (const BadPreset& p : kBadPresets) {
    // A folder is no preset file, so no key holds it.
    if (p.content == nullptr) continue;
    Make(dir / "looks", p);
    keys.push_back(std::to_string(keys.size() + 1));
    said.push_back("nox-live: " + Said(p, "looks/" + std::string(p.file)));
  }
  if (::testing::Test::HasFatalFailure()) return;
  const ToolResult r = PressKeys(
      {"--preset-dir", "looks", "--script-frames", "100000", "--save-preset", "saved.preset"}, keys,
      dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_EQ(PresetSettings(dir / "saved.preset"), kKept) << r.err;
  EXPECT_EQ(LinesAbout(r.err, "looks"), said) << r.err;
}

TEST(LivePresetLoad, OscRefusesEachBadPresetInOneLineAndPlaysOn) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "looks").c_str(), 0777), 0);
  std::vector<std::string> said;
  for (const BadPreset& p : kBadPresets) {
    Make(dir / "looks", p);
    said.push_back("nox-live: ignored OSC /nox/preset: " + Said(p, "looks/" + std::string(p.file)));
  }
  if (::testing::Test::HasFatalFailure()) return;
  const int port = FreeUdpPort();
  const std::vector<std::string> args = {"--osc",
                                         std::to_string(port),
                                         "--preset-dir",
                                         "looks",
                                         "--script-frames",
                                         "3",
                                         "--script-messages",
                                         std::to_string(std::size(kBadPresets)),
                                         "--save-preset",
                                         "saved.preset"};
  auto run = std::async(std::launch::async, [&] { return RunLive(args, dir.path()); });
  ASSERT_TRUE(WaitUntilUdpPortBound(port)) << "nox-live never listened on UDP port " << port;
  lo_address osc = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  for (const BadPreset& p : kBadPresets) lo_send(osc, "/nox/preset", "s", p.file);
  lo_address_free(osc);
  const ToolResult r = run.get();
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_EQ(PresetSettings(dir / "saved.preset"), kKept) << r.err;
  EXPECT_EQ(LinesAbout(r.err, "looks"), said) << r.err;
}

}  // namespace
}  // namespace noxtools
