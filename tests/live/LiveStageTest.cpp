// nox-live driven from outside its panel, for real: OSC over loopback UDP changes the
// parameters of a running session (the preset it saves shows them), loads presets
// and starts a take, while a malformed packet or an unknown message changes nothing
// and is said in one line; and the plug-in gets the session's tempo and bar phase
// every frame (the probe effect paints the phase it was sent).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LiveRun.h"
#include "StageTestSupport.h"
#include "ToolRun.h"
#include "VideoSource.h"

namespace noxtools {
namespace {

// Sends the bytes as one UDP datagram without going through liblo, so a test can deliver a packet
// that is no OSC message at all. Delivery is not checked here.
void SendRaw(int port, const std::string& bytes) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port and address go out in network byte order. The cast keeps the low 16 bits, so the port
  // must already be within 0 to 65535.
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::close(s);
}

// Keeps the order and the duplicates of the matching lines, which the flood case needs to count
// eight equal starts. A line that holds the text further in does not match.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text)) {
    if (line.rfind(start, 0) == 0) found.push_back(line);
  }
  return found;
}

// What a probe session saves when nothing has changed it. Tests compare it as a whole list, so the
// order matters as much as the values.
const std::vector<std::string> kDefaults = {"Mode = Pass", "Out_Level = 1", "Invert_Blue = off",
                                            "Caption = probe"};

using Sender = std::function<void(lo_address osc, int port)>;

// Each case runs nox-live on its own port and folder, sends its messages once the port is bound,
// and judges the finished run by the preset it saved and by what it wrote to standard error.
TEST(LiveStageTest, OscMessagesChangeTheSessionAndBadOnesChangeNothing) {
  struct Case {
    const char* name;
    // May be null. It runs before nox-live starts, so the files it writes are there when the
    // session looks for them.
    std::function<void(const std::string& dir)> prepare;
    std::vector<std::string> args;
    // Passed on as --script-messages, so it has to equal the number of datagrams that `send` puts
    // out, bad ones included.
    int messages;
    Sender send;
    std::vector<std::string> preset;  // the saved settings
    // Entries are compared as prefixes, because a line can end in text from liblo or a longer
    // explanation. Their number and order must match exactly.
    std::vector<std::string> said;    // lines of standard error that start "nox-live: ignored"
  } cases[] = {
      {"parameters by name, display name, label and switch word",
       nullptr,
       {},
       4,
       [](lo_address o, int) {
         // Out_Level is set twice, to 1.5 here and to the integer 2 by the last message through
         // its display name. The saved "Out_Level = 2" thus shows that both spellings reach one
         // parameter and the later value stands.
         lo_send(o, "/nox/param/Out_Level", "f", 1.5f);
         lo_send(o, "/nox/param/Mode", "s", "Probe");
         lo_send(o, "/nox/param/invert_blue", "s", "on");
         lo_send(o, "/nox/param/output_level", "i", 2);
       },
       {"Mode = Probe", "Out_Level = 2", "Invert_Blue = on", "Caption = probe"},
       {}},
      {"a number outside the range is kept inside it",
       nullptr,
       {},
       1,
       [](lo_address o, int) { lo_send(o, "/nox/param/Out_Level", "d", 7.0); },
       {"Mode = Pass", "Out_Level = 2", "Invert_Blue = off", "Caption = probe"},
       {}},
      {"a malformed packet",
       nullptr,
       {},
       1,
       [](lo_address, int port) { SendRaw(port, std::string("\x01garbage\xff\0\0", 12)); },
       kDefaults,
       {"nox-live: ignored a packet that is not an OSC message (liblo: "}},
      {"an unknown address",
       nullptr,
       {},
       1,
       [](lo_address o, int) { lo_send(o, "/nox/parameter/Mode", "f", 1.0f); },
       kDefaults,
       {"nox-live: ignored OSC /nox/parameter/Mode (f): unknown address (nox-live knows "
        "/nox/param/NAME, /nox/preset, /nox/tap, /nox/bpm, /nox/record)"}},
      {"an unknown parameter",
       nullptr,
       {},
       1,
       [](lo_address o, int) { lo_send(o, "/nox/param/Colour", "f", 1.0f); },
       kDefaults,
       {"nox-live: ignored OSC /nox/param/Colour: unknown parameter \"Colour\""}},
      {"an option that is not in the list",
       nullptr,
       {},
       1,
       [](lo_address o, int) { lo_send(o, "/nox/param/Mode", "s", "Sideways"); },
       kDefaults,
       {"nox-live: ignored OSC /nox/param/Mode: "}},
      {"a tempo given as text",
       nullptr,
       {},
       1,
       [](lo_address o, int) { lo_send(o, "/nox/bpm", "s", "fast"); },
       kDefaults,
       {"nox-live: ignored OSC /nox/bpm (s): expected one number"}},
      {"a flood of unknown messages is counted, not shown",
       nullptr,
       {},
       25,
       [](lo_address o, int) {
         // Of these 25 ignored messages eight get a line of their own, which is why the case
         // expects eight equal starts.
         for (int i = 0; i < 25; ++i) lo_send(o, "/nox/flood", "i", i);
       },
       kDefaults,
       {"nox-live: ignored OSC /nox/flood (i)", "nox-live: ignored OSC /nox/flood (i)",
        "nox-live: ignored OSC /nox/flood (i)", "nox-live: ignored OSC /nox/flood (i)",
        "nox-live: ignored OSC /nox/flood (i)", "nox-live: ignored OSC /nox/flood (i)",
        "nox-live: ignored OSC /nox/flood (i)", "nox-live: ignored OSC /nox/flood (i)"}},
      {"a preset from the preset folder by its name",
       [](const std::string& d) {
         ::mkdir((d + "/looks").c_str(), 0777);
         // The file leaves out Invert_Blue and Caption, and the expected preset has them at their
         // defaults.
         WriteFileBytes(d + "/looks/bright.preset", "# mine\nMode = Probe\nOut_Level = 0.25\n");
       },
       {"--preset-dir", "looks"},
       1,
       [](lo_address o, int) { lo_send(o, "/nox/preset", "s", "bright"); },
       {"Mode = Probe", "Out_Level = 0.25", "Invert_Blue = off", "Caption = probe"},
       {}},
      {"a preset that is not there",
       nullptr,
       {},
       1,
       [](lo_address o, int) { lo_send(o, "/nox/preset", "s", "missing"); },
       kDefaults,
       {"nox-live: ignored OSC /nox/preset: cannot open preset ./missing.preset"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.prepare) c.prepare(dir.path());
    const int port = FreeUdpPort();
    std::vector<std::string> args = {"--osc",
                                     std::to_string(port),
                                     "--script-frames",
                                     "3",
                                     "--script-messages",
                                     std::to_string(c.messages),
                                     "--save-preset",
                                     "saved.preset"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // RunProbeLive returns when the program has ended, so it runs on a second thread while this
    // one sends. The lambda borrows `args` and `dir`; both are declared before `run`, whose
    // destructor waits for the task, so they outlive it even when an ASSERT leaves the test early.
    auto run = std::async(std::launch::async, [&] { return RunProbeLive(args, dir.path()); });
    // UDP does not hold a datagram for a socket that is not bound yet: sent too early, the
    // messages would be lost and the run would be left waiting for them.
    ASSERT_TRUE(WaitUntilUdpPortBound(port)) << "nox-live never listened on UDP port " << port;
    lo_address osc = lo_address_new("127.0.0.1", std::to_string(port).c_str());
    c.send(osc, port);
    lo_address_free(osc);
    // Joins the run. Its standard error and saved.preset are complete from here on, not before.
    const ToolResult r = run.get();
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    EXPECT_NE(r.err.find("nox-live: listening for OSC on UDP port " + std::to_string(port) + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(PresetSettings(dir / "saved.preset"), c.preset) << r.err;
    const std::vector<std::string> said = LinesStartingWith(r.err, "nox-live: ignored");
    // Must stop the test on a mismatch, as the loop below indexes `said` by the size of `c.said`.
    ASSERT_EQ(said.size(), c.said.size()) << r.err;
    for (size_t i = 0; i < c.said.size(); ++i) {
      EXPECT_EQ(said[i].rfind(c.said[i], 0), 0u) << said[i];
    }
    // The count of 25 singles out the flood case. Its eighth line, index 7, carries the notice
    // that further messages are not shown, and a running total appears once, at 10.
    if (c.messages == 25) {
      EXPECT_NE(said[7].find("(further ignored messages are counted, not shown)"),
                std::string::npos);
      EXPECT_EQ(LinesStartingWith(r.err, "nox-live: 10 messages ignored so far").size(), 1u)
          << r.err;
    }
  }
}

TEST(LiveStageTest, AnOscPortInUseEndsTheRunInOneLineBeforeAWindowOpens) {
  TempDir dir;
  // Held here for the run: nox-live cannot have it.
  const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Zeroed but for the family, the address means every interface and port 0, so the kernel picks a
  // free port at the bind.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The length goes in as the buffer's size and comes back as the address's. This call is how the
  // test learns the port that the kernel chose.
  socklen_t length = sizeof a;
  ::getsockname(held, reinterpret_cast<sockaddr*>(&a), &length);
  const std::string port = std::to_string(ntohs(a.sin_port));
  // The socket stays open until nox-live has ended, and is closed before the first check so that a
  // failing one does not leak it. Asking for a saved preset gives the empty folder below a
  // meaning: the run stopped before it wrote anything.
  const ToolResult r = RunProbeLive(
      {"--osc", port, "--script-frames", "2", "--save-preset", "saved.preset"}, dir.path());
  ::close(held);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 1);
  // Found at position 0, the message is the first thing on standard error; with the newline count
  // of one below, it is also the only line.
  EXPECT_EQ(r.err.rfind("nox-live: cannot listen for OSC on UDP port " + port +
                            ": it is in use or not allowed (liblo: ",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(ListFolder(dir.path()).empty());
}

TEST(LiveStageTest, OscStartsATake) {
  TempDir dir;
  const int port = FreeUdpPort();
  auto run = std::async(std::launch::async, [&] {
    // No --record here: the take can come only from the OSC message, and nox-live names the file
    // itself.
    return RunProbeLive(
        {"--osc", std::to_string(port), "--script-frames", "3", "--script-messages", "1"},
        dir.path());
  });
  ASSERT_TRUE(WaitUntilUdpPortBound(port));
  lo_address osc = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  lo_send(osc, "/nox/record", "i", 1);
  lo_address_free(osc);
  const ToolResult r = run.get();
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  const long long recorded = RecordedFrames(r.err, "nox-live-0001.mov");
  // Without this check, a run that recorded nothing could pass by comparing an empty take with a
  // count of zero.
  ASSERT_GT(recorded, 0) << r.err;
  noxrender::VideoSource take(dir / "nox-live-0001.mov", -1);
  noxrender::Image frame;
  // Decodes the whole take, so the number nox-live reported is checked against frames that can
  // really be read back.
  long long frames = 0;
  while (take.Next(&frame)) ++frames;
  EXPECT_EQ(frames, recorded);
}

// The probe paints the bar phase it was sent as red; the take shows it frame by
// frame: a scripted run moves the bar by the clip's frame step at the set tempo.
TEST(LiveStageTest, ThePlugInGetsTheTempoAndBarPhaseEveryFrame) {
  struct Case {
    const char* name;
    double bpm;
  } cases[] = {{"house at 128", 128.0}, {"a slow 75", 75.0}, {"drum and bass at 174", 174.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    char bpm[16];
    // %g writes 128 rather than 128.000000, and the result fits the buffer with room to spare.
    std::snprintf(bpm, sizeof bpm, "%g", c.bpm);
    const ToolResult r = RunProbeLive({"--set", "Mode=Probe", "--fps", "30", "--bpm", bpm,
                                       "--script-frames", "20", "--record", "take.mov"},
                                      dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    noxrender::VideoSource take(dir / "take.mov", -1);
    noxrender::Image frame;
    int index = 0;
    while (take.Next(&frame)) {
      // Seconds times bpm / 60 gives beats, and four beats make a bar, hence 240. At 128 beats a
      // minute frame 15 is at 0.5 s, which is 0.267 of a bar, so its red should be about 68.
      const double bars = index * (1.0 / 30.0) * c.bpm / 240.0;
      const double phase = bars - std::floor(bars);
      // Near the wrap a level of rounding could read either side; those frames say nothing.
      if (phase > 0.02 && phase < 0.98) {
        // Byte offset of the centre pixel's red in tightly packed RGBA rows. For 64x36 it is (18 *
        // 64 + 32) * 4 = 4736.
        const size_t centre = (size_t(frame.height / 2) * frame.width + frame.width / 2) * 4;
        EXPECT_NEAR(frame.rgba[centre], phase * 255.0, 3.0) << "frame " << index;
      }
      ++index;
    }
    // A take from --script-frames 20 holds 40 frames. The check also catches a take that ends
    // early or is empty, for which the loop would have compared little or nothing.
    EXPECT_EQ(index, 40);
  }
}

// /nox/bpm reaches the plug-in: by the end of the run the probe's bar phase (red)
// moves on by the new tempo's share of a bar every frame.
TEST(LiveStageTest, AnOscTempoIsTheOneThePlugInGets) {
  TempDir dir;
  const int port = FreeUdpPort();
  auto run = std::async(std::launch::async, [&] {
    return RunProbeLive({"--osc", std::to_string(port), "--set", "Mode=Probe", "--fps", "30",
                         "--script-frames", "6", "--script-messages", "1", "--record", "take.mov"},
                        dir.path());
  });
  ASSERT_TRUE(WaitUntilUdpPortBound(port));
  lo_address osc = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  // The tempo arrives while the session is running, so which frame is the first to use it is not
  // fixed.
  lo_send(osc, "/nox/bpm", "f", 240.0f);
  lo_address_free(osc);
  const ToolResult r = run.get();
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  noxrender::VideoSource take(dir / "take.mov", -1);
  noxrender::Image frame;
  std::vector<int> reds;
  while (take.Next(&frame)) {
    reds.push_back(frame.rgba[(size_t(frame.height / 2) * frame.width + frame.width / 2) * 4]);
  }
  // Six scripted frames give twelve in the take. The loop below relies on this too, since it reads
  // back to index size - 6.
  ASSERT_GE(reds.size(), 12u);
  // 240 beats a minute at 30 frames a second: a sixtieth of a bar a frame (120 would
  // be half that).
  const double step = 255.0 / 30.0;
  // Looks at the last five steps alone, as earlier frames may still have been drawn at the
  // starting tempo.
  for (size_t i = reds.size() - 5; i < reds.size(); ++i) {
    // Adding 256 before the remainder keeps a step across the wrap positive: from 250 to 5 gives
    // 11, not -245.
    const int moved = (reds[i] - reds[i - 1] + 256) % 256;
    if (reds[i] < 10 || reds[i - 1] > 245) continue;  // across the bar's end
    EXPECT_NEAR(moved, step, 2.5) << "frame " << i;
  }
}

// Runs nox-live on a virtual display and presses `keys` in its window once it is up
// (xdotool), each followed by a moment for the frame loop to see it, then q.
ToolResult PressKeys(const std::vector<std::string>& args, const std::vector<std::string>& keys,
                     const std::string& dir, const std::string& plugin = ProbePluginPath()) {
  // sh -c takes the word after the script as $0 and the rest as $@, so nox-live's path and options
  // arrive as whole words with no quoting needed here. The search blocks until a visible window
  // has the title, and the pid is kept for the wait at the end.
  std::string script =
      "\"$0\" \"$@\" & pid=$!\n"
      "id=$(xdotool search --sync --onlyvisible --name '^nox-live' | head -n 1)\n"
      "sleep 0.5\n";
  // Key names are pasted into the script unquoted, so they must be plain xdotool names such as m
  // or KP_2.
  for (const std::string& key : keys)
    script += "xdotool key --window \"$id\" " + key + "; sleep 0.7\n";
  // The wait comes last so that the script ends with nox-live's own exit status, which the tests
  // then check.
  script += "xdotool key --window \"$id\" q; wait $pid\n";
  std::vector<std::string> all = {"-a",          "-s",       "-screen 0 1280x800x24",
                                  "/bin/sh",     "-c",       script,
                                  NOX_LIVE_PATH, "--plugin", plugin,
                                  "--size",      "64x36"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/xvfb-run", all, "", dir, {}, 120);
}

// The saved preset's line for one parameter, or "" when it has none.
std::string PresetLine(const std::vector<std::string>& preset, const std::string& name) {
  // Including " = " in the search keeps a name from matching a longer one that begins with it.
  for (const std::string& line : preset)
    if (line.rfind(name + " = ", 0) == 0) return line;
  return "";
}

// Uses the Tessel plug-in because the setting under test, Show_Mask, is not among the probe's. The
// second case shows that the key toggles instead of just switching on.
TEST(LiveStageTest, KeyMSwitchesTheMaskViewOnAndOff) {
  ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup.sh)";
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* saved;
  } cases[] = {
      {"once: on", {"m"}, "Show_Mask = Mask"},
      {"twice: off again", {"m", "m"}, "Show_Mask = Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // 100000 frames are far more than the key presses take, so it is the final q that ends the
    // run, and the preset is saved after the keys have acted.
    const ToolResult r = PressKeys({"--script-frames", "100000", "--save-preset", "saved.preset"},
                                   c.keys, dir.path(), TesselPluginPath());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    EXPECT_EQ(PresetLine(PresetSettings(dir / "saved.preset"), "Show_Mask"), c.saved) << r.err;
  }
}

// In the second case the saved Mode = Probe comes from key 1 and the other two changes from key 2,
// so loading a preset leaves the parameters it does not name as they were.
TEST(LiveStageTest, NumberKeysLoadThePresetsOfTheFolderInNameOrder) {
  ASSERT_EQ(::access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/setup.sh)";
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> preset;
    const char* said;
  } cases[] = {
      {"key 1: the first by name",
       {"1"},
       {"Mode = Probe", "Out_Level = 0.5", "Invert_Blue = off", "Caption = probe"},
       "nox-live: loaded looks/a-first.preset (key 1)"},
      {"key 2 on the keypad, after key 1",
       {"1", "KP_2"},
       {"Mode = Probe", "Out_Level = 1.75", "Invert_Blue = on", "Caption = probe"},
       "nox-live: loaded looks/b-second.preset (key 2)"},
      {"key 3 of two presets",
       {"3"},
       kDefaults,
       "nox-live: no preset on key 3: looks holds 2 presets (.preset files, sorted by name; "
       "--preset-dir chooses the folder)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ::mkdir((dir / "looks").c_str(), 0777);
    // Written before a-first.preset on purpose: a folder listed in order of creation would put the
    // wrong file on key 1.
    WriteFileBytes(dir / "looks/b-second.preset", "Out_Level = 1.75\nInvert_Blue = on\n");
    WriteFileBytes(dir / "looks/a-first.preset", "Mode = Probe\nOut_Level = 0.5\n");
    // This file lacks the .preset ending and the next one is hidden. Were either counted, the
    // message for key 3 would not say 2 presets, and the Mode inside would show in the saved
    // settings.
    WriteFileBytes(dir / "looks/notes.txt", "Mode = Clock Env\n");
    WriteFileBytes(dir / "looks/.c-hidden.preset", "Mode = Clock Env\n");
    const ToolResult r = PressKeys(
        {"--preset-dir", "looks", "--script-frames", "100000", "--save-preset", "saved.preset"},
        c.keys, dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    EXPECT_EQ(PresetSettings(dir / "saved.preset"), c.preset) << r.err;
    // The added newline makes the message run to the end of its line; it may stand anywhere, as
    // standard error can hold other lines.
    EXPECT_NE(r.err.find(std::string(c.said) + "\n"), std::string::npos) << r.err;
  }
}

// Both outcomes must exit with 0: a machine without a sequencer gets a warning and still runs the
// session.
TEST(LiveStageTest, MidiSaysWhereToConnectOrWhyItIsOff) {
  TempDir dir;
  const ToolResult r = RunProbeLive({"--midi", "--script-frames", "2"}, dir.path());
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  // Needs read and write access, so a device that exists but is closed to this user takes the
  // second branch.
  if (::access("/dev/snd/seq", R_OK | W_OK) == 0) {
    EXPECT_NE(r.err.find("nox-live: MIDI in at ALSA sequencer port "), std::string::npos) << r.err;
  } else {
    std::printf("this machine has no ALSA sequencer (/dev/snd/seq): MIDI is said to be off\n");
    // The reason inside the parentheses depends on the system, so the text before and after it is
    // checked separately.
    EXPECT_EQ(r.err.rfind("nox-live: warning: --midi: no ALSA sequencer to take MIDI from (", 0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("); MIDI is off\n"), std::string::npos) << r.err;
  }
}

// The cases with --script-messages use values that are valid on their own, such as --osc 0 for any
// port, so the complaint is about the missing companion option.
TEST(LiveStageTest, BadStageOptionsAreOneLineBeforeAnythingOpens) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {"a port past 65535",
       {"--osc", "70000"},
       "nox-live: bad --osc \"70000\": expected a UDP port, 1 to 65535 (0: any)\n"},
      {"a port that is not a number",
       {"--osc", "nine"},
       "nox-live: bad --osc \"nine\": expected a UDP port, 1 to 65535 (0: any)\n"},
      {"a tempo too fast to play",
       {"--bpm", "400"},
       "nox-live: bad --bpm \"400\": expected 20 to 300 beats a minute\n"},
      {"waiting for messages without a scripted run",
       {"--osc", "0", "--script-messages", "2"},
       "nox-live: --script-record, --script-save, --script-window and --script-messages belong "
       "to a scripted run; add --script-frames N\n"},
      {"waiting for messages nothing can send",
       {"--script-frames", "2", "--script-messages", "2"},
       "nox-live: --script-messages waits for OSC or MIDI; add --osc PORT or --midi\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Started directly, without xvfb-run: bad options have to be refused before a display matters.
    const ToolResult r = RunProgram(NOX_LIVE_PATH, c.args);
    ASSERT_TRUE(r.exited) << r.Describe();
    // Bad usage exits with 2, unlike the port in use above, which ends with 1.
    EXPECT_EQ(r.exitCode, 2);
    // Compares the whole of standard error, so an extra line fails the test as well.
    EXPECT_EQ(r.err, c.said);
  }
}

TEST(LiveStageTest, HelpListsEveryKeyAndOscAddress) {
  const ToolResult r = RunProgram(NOX_LIVE_PATH, {"--help"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  // The needles include the column spacing between key and meaning, so a change to the help's
  // layout has to be made here too.
  for (const char* needle :
       {"Space      play / pause", "Right      single step", "1 ... 9    load the preset",
        "T          tap the tempo", "Esc, q     quit", "Ctrl+Q     quit", "/nox/param/NAME",
        "/nox/preset", "/nox/tap", "/nox/bpm", "/nox/record", "--midi", "--preset-dir", "--bpm"}) {
    EXPECT_NE(r.out.find(needle), std::string::npos) << needle;
  }
}

}  // namespace
}  // namespace noxtools
