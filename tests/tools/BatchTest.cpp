// Many clips in one call (--out-dir): each into the folder under its own name, a
// broken clip named in one line while the rest go on, and --resume rendering only
// what is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Batch.h"
#include "MediaClips.h"
#include "ToolRun.h"
#include "VideoWriter.h"

namespace noxtools {
namespace {

// Frame i gets timestamp i in ticks of 1/30 s, so 3 frames make a clip of 0.1 s. Finish must
// follow the last Write: only then is the file a complete clip for the tool to read.
void WriteClip(const std::string& path, int frames) {
  noxrender::VideoSettings s;
  s.size = noxrender::Size{32, 16};
  s.timeBase = {1, 30};
  s.frameRate = {30, 1};
  noxrender::VideoWriter writer(path, noxrender::VideoFormat::kProRes4444, s);
  for (int i = 0; i < frames; ++i) writer.Write(Gradient(32, 16, i), i);
  writer.Finish();
}

// Tells whether a file was replaced between two runs: a new file moved over the old name has
// another inode, even where its bytes are the same. A path that stat cannot read gives 0.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Only text ended by a newline counts as a line: "a\nb" gives just "a", and an empty string gives
// no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
}

// The clip is named once: the reason names it already.
const char* kBrokenLine =
    "nox-render: cannot read broken.mov: not a video file, or a damaged or truncated one";

// Three runs over one output folder: a full batch with a broken clip in it, a resumed one with one
// output missing, and a resumed one with nothing left to do.
TEST(Batch, ABrokenClipIsNamedAndTheRestAreRendered) {
  TempDir dir;
  WriteClip(dir / "first.mov", 3);
  // The name says video and the content does not, so the clip fails when it is read. It stands
  // between two good ones: last.mov can only appear if the batch went on after the failure.
  WriteFileBytes(dir / "broken.mov", "this is no video");
  WriteClip(dir / "last.mov", 4);
  const std::vector<std::string> args = {"--plugin", ProbePluginPath(), "first.mov", "broken.mov",
                                         "last.mov", "--out-dir",       "out"};
  const ToolResult r = RunTool(args, "", dir.path());
  ASSERT_TRUE(r.exited) << r.Describe();
  // One failed clip is enough for exit status 1, though the other two were rendered.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(ListFolder(dir / "out"), (std::vector<std::string>{"first.mov", "last.mov"}));
  const std::vector<std::string> lines = Lines(r.err);
  // An assertion that stops the test, as both lines are indexed below.
  ASSERT_EQ(lines.size(), 2u) << r.err;
  // rfind with position 0 matches only at the line's start, so the line may go on after the
  // expected words.
  EXPECT_EQ(lines[0].rfind(kBrokenLine, 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "nox-render: 2 of 3 clips rendered into out, 1 failed");

  // The second run renders what is missing and leaves the finished one alone.
  const ino_t first = Inode(dir / "out/first.mov");
  // Leaves the folder as a batch stopped before its last clip would: first.mov done, last.mov
  // missing.
  ASSERT_EQ(std::remove((dir / "out/last.mov").c_str()), 0);
  std::vector<std::string> resume = args;
  resume.push_back("--resume");
  const ToolResult again = RunTool(resume, "", dir.path());
  ASSERT_TRUE(again.exited) << again.Describe();
  // The broken clip has no output, so resuming tries it again and it fails again.
  EXPECT_EQ(again.exitCode, 1) << again.err;
  EXPECT_EQ(Inode(dir / "out/first.mov"), first);
  EXPECT_EQ(ListFolder(dir / "out"), (std::vector<std::string>{"first.mov", "last.mov"}));
  const std::vector<std::string> second = Lines(again.err);
  ASSERT_EQ(second.size(), 2u) << again.err;
  // The three counts add up to the clips given: last.mov rendered, first.mov already done,
  // broken.mov failed.
  EXPECT_EQ(second[1], "nox-render: 1 of 3 clips rendered into out, 1 already done, 1 failed");

  // Without the broken clip everything is done: nothing is rendered, exit 0.
  const ToolResult done = RunTool(
      {"--plugin", ProbePluginPath(), "first.mov", "last.mov", "--out-dir", "out", "--resume"}, "",
      dir.path());
  ASSERT_TRUE(done.exited && done.exitCode == 0) << done.Describe();
  // The whole of standard error is compared, so a further line of any kind would fail the test.
  EXPECT_EQ(done.err, "nox-render: 0 of 2 clips rendered into out, 2 already done\n");
  EXPECT_EQ(Inode(dir / "out/first.mov"), first);
}

// A file that merely has the right name must neither count as done nor be overwritten: the clip
// fails with status 1 and the file keeps its bytes.
TEST(Batch, ResumeTakesNoFileThatIsNotOursForDone) {
  TempDir dir;
  WriteClip(dir / "clip.mov", 2);
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0777), 0);
  WriteFileBytes(dir / "out/clip.mov", "someone's file under the same name");
  const ToolResult r = RunTool(
      {"--plugin", ProbePluginPath(), "clip.mov", "--out-dir", "out", "--resume"}, "", dir.path());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(ReadFileBytes(dir / "out/clip.mov"), "someone's file under the same name");
  EXPECT_EQ(Lines(r.err).front().rfind("nox-render: clip.mov: output out/clip.mov exists and is "
                                       "not nox-render output",
                                       0),
            0u)
      << r.err;
}

// Calls the planning step directly, without the tool: nothing is rendered, and only the order of
// the items and their output paths are checked.
TEST(Batch, FoldersOfClipsAndNamesThatMeet) {
  TempDir dir;
  WriteClip(dir / "a.mov", 2);
  ASSERT_EQ(::mkdir((dir / "more").c_str(), 0777), 0);
  WriteClip(dir / "more/a.mov", 2);
  WriteClip(dir / "more/b10.mov", 2);
  // Written after b10.mov but expected before it: names are ordered by the number in them, where
  // plain text order would put "b10" ahead of "b9".
  WriteClip(dir / "more/b9.mov", 2);
  ASSERT_EQ(::mkdir((dir / "shots").c_str(), 0777), 0);
  // A folder of frames is one clip; only names matter here.
  WriteFileBytes(dir / "shots/f1.png", "a frame");
  WriteFileBytes(dir / "shots/f2.png", "a frame");
  noxrender::Options options;
  options.batchInputs = {dir / "a.mov", dir / "more", dir / "shots"};
  options.outFolder = dir / "out";
  options.format = "webm";
  const std::vector<noxrender::BatchItem> items = noxrender::PlanBatch(options);
  // The folder "more" is opened up into its clips, while "shots" stays one item named after the
  // folder. Both a.mov files would become a.webm, so the second one met is given a-2.webm.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {dir / "a.mov", dir / "out/a.webm"},        {dir / "more/a.mov", dir / "out/a-2.webm"},
      {dir / "more/b9.mov", dir / "out/b9.webm"}, {dir / "more/b10.mov", dir / "out/b10.webm"},
      {dir / "shots", dir / "out/shots.webm"},
  };
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].input, expected[i].first);
    EXPECT_EQ(items[i].output, expected[i].second);
  }
}

TEST(Batch, MistakesOnTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* line;
  };
  // None of the clips named here exist in the case's empty folder, so the expected line shows that
  // the command line is judged before any input is opened.
  const Case cases[] = {
      {"two inputs without a folder",
       {"a.mov", "b.mov"},
       "nox-render: more than one input given (\"b.mov\"); render several into a folder with "
       "--out-dir DIR"},
      {"a folder without inputs",
       {"--out-dir", "out"},
       "nox-render: --out-dir renders the inputs given; name some"},
      {"a folder and one output",
       {"a.mov", "--out-dir", "out", "--out", "x.mov"},
       "nox-render: --out-dir names the outputs of a batch itself; it cannot be combined with "
       "--out, --raw-out, --raw-in or --sweep"},
      {"resume without a folder",
       {"a.mov", "--resume"},
       "nox-render: --format and --resume belong to a batch; add --out-dir DIR"},
      {"a format of no kind",
       {"a.mov", "--out-dir", "out", "--format", "gif"},
       "nox-render: bad --format \"gif\": expected mov, mp4, webm or png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ToolResult r = RunTool(c.args, "", dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, std::string(c.line) + "\n");
    // A refused command line must not even create the folder given to --out-dir.
    EXPECT_TRUE(ListFolder(dir.path()).empty());
  }
}

}  // namespace
}  // namespace noxtools
