// Every way a render can be refused or fail: one line "nox-render: ..." on standard
// error, the documented exit code, and no output folder that looks complete.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Pixels.h"
#include "PngFiles.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

// A real shared library that is no plug-in: the first libz this test program mapped.
std::string SomeOtherLibrary() {
  // Each mapping is one line with the file's path last. The fields before it (addresses,
  // permissions, offset, device, inode) hold no slash, so the first '/' begins the path; anonymous
  // mappings have none and are passed over.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t at = line.find('/');
    if (at != std::string::npos && line.find("libz.so") != std::string::npos) {
      return line.substr(at);
    }
  }
  // Reached when this program has no libz mapped; the path is returned without a look at whether
  // it exists.
  return "/lib/x86_64-linux-gnu/libz.so.1";
}

// One failing call of the tool. A null prepare means the case needs no files, and message may be
// just a part of the line, as the system's or a library's own reason can follow it. The last two
// fields have defaults so that most rows can leave them out.
struct ErrorCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> args;  // run in the case's folder
  int exitCode;
  const char* message;  // expected in the one line
  std::string stdinData = "";
  std::vector<std::string> env = {};
};

// An assertion here returns from this helper only, and the lambda calling it runs on; the test
// therefore looks for a fatal failure after each prepare.
void Frame(const TempDir& d, const std::string& name, uint32_t w, uint32_t h) {
  ASSERT_TRUE(WriteRGBA(d / name, w, h, hostkit::SolidRGBA8(w, h, 200, 100, 50, 255)));
}

// Rows whose prepare step makes files do so with paths under the case's folder, while args name
// them relative to it, since the tool runs there.
std::vector<ErrorCase> Cases() {
  const std::string probe = ProbePluginPath();
  return {
      {"missing input file",
       nullptr,
       {"--in", "nope.png", "--out", "o"},
       2,
       "nox-render: cannot open input nope.png: No such file or directory"},
      {"text file named .png",
       [](const TempDir& d) { WriteFileBytes(d / "a.png", "hello"); },
       {"a.png", "--out", "o"},
       1,
       "nox-render: cannot read a.png: not a PNG file"},
      {"damaged PNG",
       [](const TempDir& d) {
         Frame(d, "good.png", 32, 32);
         std::string bytes = ReadFileBytes(d / "good.png");
         // XOR with a value other than 0 changes the byte whatever it was. The middle lies well
         // past the 8-byte signature, so the file still passes as a PNG and fails only when it is
         // decoded.
         bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
         WriteFileBytes(d / "bad.png", bytes);
       },
       {"bad.png", "--out", "o"},
       1,
       "nox-render: cannot read PNG bad.png: "},
      {"truncated PNG",
       [](const TempDir& d) {
         Frame(d, "good.png", 32, 32);
         // 45 bytes keep the signature (8) and the whole header chunk (25) and end 12 bytes into
         // the next chunk, so the size of the picture is known but its data breaks off.
         WriteFileBytes(d / "cut.png", ReadFileBytes(d / "good.png").substr(0, 45));
       },
       {"cut.png", "--out", "o"},
       1,
       "nox-render: cannot read PNG cut.png: "},
      {"frames of differing sizes",
       [](const TempDir& d) {
         ASSERT_EQ(::mkdir((d / "in").c_str(), 0777), 0);
         Frame(d, "in/f1.png", 16, 8);
         Frame(d, "in/f2.png", 16, 8);
         // The first two frames agree and the third does not, so the mismatch is met late in the
         // input, and still no folder "o" may be left.
         Frame(d, "in/f3.png", 8, 8);
       },
       {"--plugin", probe, "in", "--out", "o"},
       1,
       "nox-render: frame in/f3.png is 8x8, but the first frame in/f1.png is 16x8"},
      {"folder without PNG files",
       [](const TempDir& d) { ::mkdir((d / "in").c_str(), 0777); },
       {"in", "--out", "o"},
       2,
       "nox-render: input folder in holds no PNG files"},
      {"pattern without files",
       nullptr,
       {"seq/f_%04d.png", "--out", "o"},
       2,
       "nox-render: cannot open input seq/f_%04d.png: no file matches the pattern"},
      {"pattern with a text field",
       nullptr,
       {"f_%s.png", "--out", "o"},
       2,
       "nox-render: bad input pattern \"f_%s.png\""},
      {"plug-in that does not exist",
       nullptr,
       {"--plugin", "/nonexistent/x.so", "--out", "o"},
       2,
       "nox-render: cannot load plug-in /nonexistent/x.so: "},
      {"plug-in file that is no library",
       [](const TempDir& d) { WriteFileBytes(d / "fake.so", "not a library"); },
       {"--plugin", "./fake.so", "--out", "o"},
       1,
       "nox-render: cannot load plug-in ./fake.so: "},
      {"library that is no plug-in",
       nullptr,
       {"--plugin", SomeOtherLibrary(), "--out", "o"},
       1,
       "exports no plugMain"},
      {"unknown parameter name",
       nullptr,
       {"--set", "Sparkle=1", "--out", "o"},
       2,
       "nox-render: unknown parameter \"Sparkle\"; valid names: Size, Depth, Split"},
      {"unknown option label",
       nullptr,
       {"--set", "Material=Plasma", "--out", "o"},
       2,
       "nox-render: parameter \"Material\" has no option \"Plasma\"; options: 0 \"None\""},
      {"value that is no number",
       nullptr,
       {"--set", "Size=big", "--out", "o"},
       2,
       "nox-render: parameter \"Size\" takes a number from 0.1 to 1, not \"big\""},
      {"size without height",
       nullptr,
       {"--size", "160", "--out", "o"},
       2,
       "nox-render: bad --size \"160\": expected WIDTHxHEIGHT, e.g. 640x360"},
      {"size of zero",
       nullptr,
       {"--size", "0x90", "--out", "o"},
       2,
       "nox-render: bad --size \"0x90\": each side must be 1 to 16384"},
      {"size with letters",
       nullptr,
       {"--size", "wide", "--out", "o"},
       2,
       "nox-render: bad --size \"wide\""},
      {"unknown option",
       nullptr,
       {"--colour", "red", "--out", "o"},
       2,
       "nox-render: unknown option --colour (see --help)"},
      {"frame count of zero",
       nullptr,
       {"--frames", "0", "--out", "o"},
       2,
       "nox-render: bad --frames \"0\""},
      {"output folder holding other files",
       [](const TempDir& d) {
         ::mkdir((d / "o").c_str(), 0777);
         // The file that must survive the refusal; the test reads its content again after the run.
         WriteFileBytes(d / "o/notes.txt", "mine");
       },
       {"--plugin", probe, "--frames", "1", "--out", "o"},
       2,
       "nox-render: output folder o holds other files (notes.txt)"},
      {"raw input ending inside a frame",
       nullptr,
       {"--plugin", probe, "--raw-in", "4x4", "--out", "o"},
       1,
       "nox-render: standard input ended inside frame 1 (36 of 64 bytes",
       std::string(100, 'x')},
      {"no OpenGL context",
       nullptr,
       {"--plugin", probe, "--frames", "1", "--out", "o"},
       1,
       "nox-render: no OpenGL context: ",
       "",
       {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"}},
  };
}

TEST(ToolErrors, EachFailureIsOneClearLineWithItsExitCode) {
  for (const ErrorCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.prepare) c.prepare(dir);
    // Leaves the whole test, not just this case: without its files the case would fail for another
    // reason than the one it is about.
    if (::testing::Test::HasFatalFailure()) return;
    // Taken after prepare, so the case's own files belong to the state that must come back
    // unchanged.
    const std::vector<std::string> before = ListFolder(dir.path());
    // The raw input case sends 100 bytes for 4x4 frames of 4 bytes a pixel, 64 bytes each: frame 0
    // is complete and 36 bytes are left for frame 1. The case without a context names an EGL
    // vendor file that does not exist.
    const ToolResult r = RunTool(c.args, c.stdinData, dir.path(), c.env);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Searched for anywhere, as "exports no plugMain" stands after the library's path, which
    // differs between systems.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Exactly one line, and it is the message.
    EXPECT_EQ(r.err.rfind("nox-render: ", 0), 0u) << r.err;
    // One newline together with the prefix at the very start means one message, with no second one
    // from a library or a later step.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
    // Nothing new in the folder: no output, no working folder left behind.
    EXPECT_EQ(ListFolder(dir.path()), before);
    // The list above compares names in the case's folder, where "o" looks the same whatever
    // happened inside it, so the user's file is read as well.
    if (Exists(dir / "o/notes.txt")) {
      EXPECT_EQ(ReadFileBytes(dir / "o/notes.txt"), "mine");
    }
  }
}

TEST(ToolErrors, AFailedRenderKeepsTheEarlierOutput) {
  TempDir dir;
  const std::string probe = ProbePluginPath();
  const ToolResult first = RunTool(
      {"--plugin", probe, "--size", "8x8", "--frames", "2", "--out", "o", "-q"}, "", dir.path());
  ASSERT_TRUE(first.exited && first.exitCode == 0) << first.Describe();
  const std::vector<std::string> earlier = ListFolder(dir / "o");
  // Kept as bytes, because a replaced frame would have the same name and the folder's list would
  // not show it.
  const std::string earlierFrame = ReadFileBytes(dir / "o/frame_0000.png");
  ASSERT_EQ(::mkdir((dir / "in").c_str(), 0777), 0);
  Frame(dir, "in/a.png", 8, 8);
  // Half the height of a.png, so the render fails at its second frame, after a first one that was
  // fine.
  Frame(dir, "in/b.png", 8, 4);
  const ToolResult failed = RunTool({"--plugin", probe, "in", "--out", "o"}, "", dir.path());
  EXPECT_EQ(failed.exitCode, 1) << failed.Describe();
  EXPECT_EQ(ListFolder(dir / "o"), earlier);
  EXPECT_EQ(ReadFileBytes(dir / "o/frame_0000.png"), earlierFrame);
  // Only the input and the earlier output remain: nothing the failed render worked in is left
  // beside them.
  EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"in", "o"}));
}

TEST(ToolErrors, AFailureNamesOnlyWhatTheUserAskedFor) {
  // The working folder and file beside an output are ours: a failure to make or fill
  // one is told with the output's own name. A file size limit (the disk full, as far
  // as a root user can be made to see it) fails every write past 512 bytes.
  const std::string probe = ProbePluginPath();
  // Going over the limit normally kills a process with SIGXFSZ. An ignored signal stays ignored
  // across exec, so the tool instead sees its write fail with "File too large" and can report it.
  // exec puts the tool in the shell's place, so the exit status is the tool's own.
  const std::string limited = "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"";
  struct Case {
    const char* name;
    bool limit;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"a folder nothing can be made in",
       false,
       {"--plugin", probe, "--frames", "1", "--out", "/proc/nox-render-out"},
       "nox-render: cannot create folder /proc/nox-render-out: "},
      {"frames past the disk's room",
       true,
       {"--plugin", probe, "--size", "128x72", "--frames", "2", "--out", "full"},
       "nox-render: cannot write full/frame_0000.png: File too large"},
      {"a sweep past it",
       true,
       {"--plugin", probe, "--size", "128x72", "--frames", "1", "--sweep", "Out_Level", "--steps",
        "2", "--out", "full"},
       "nox-render: cannot write full/"},
      {"a video past it",
       true,
       {"--plugin", probe, "--size", "128x72", "--frames", "20", "--out", "full.mov"},
       "nox-render: cannot write full.mov: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // With sh -c, the first argument after the script becomes $0, here the tool's path, and the
    // rest become "$@", quoted so that each reaches the tool unsplit. Cases without the limit go
    // through the shell too, so both kinds are started the same way.
    std::vector<std::string> args = {"-c", c.limit ? limited : "exec \"$0\" \"$@\"", ToolPath()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunProgram("/bin/sh", args, "", dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The message must open the line; what follows, such as the system's reason, is left open
    // where the expected text ends early.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    // The working name must not show through: the user asked for "full" or "full.mov" and should
    // read only that.
    EXPECT_EQ(r.err.find(".partial"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The folder started empty and must be empty again, so neither an output nor a half-written
    // working file outlives the failure.
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{}) << r.err;
  }
}

}  // namespace
}  // namespace noxtools
