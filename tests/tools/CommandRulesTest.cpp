// The rules a person meets first, as command lines with the exit code and the first
// line they answer with: how option values are found or refused, which files a
// preset may be, and which mistakes end with which exit code. The real plug-in runs
// (its option labels are the ones users type), on a tiny picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "PngFiles.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

// One command line with the files it needs and the answer it must give. The names in args are
// relative, so messages can be compared without the path of the temporary folder.
struct CommandCase {
  const char* name;
  // Sets up the folder before the run; null when the case needs no files.
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> args;  // run in the case's folder
  int exitCode;
  const char* firstLine;  // the first line of standard error, or of standard output
                          // when standard error is empty, starts with this
};

// One frame of a tiny picture keeps the many runs short. The size also appears in the expected "1
// frames, 32x18" lines, so both change together.
const std::vector<std::string> kSmall = {"--size", "32x18", "--frames", "1"};

// Puts the common options in front of the case's own: {"--out", "o"} becomes --size 32x18 --frames
// 1 --out o. The list is taken by value, so it can be extended and returned.
std::vector<std::string> Small(std::vector<std::string> args) {
  args.insert(args.begin(), kSmall.begin(), kSmall.end());
  return args;
}

// Takes the bytes as a std::string with its own length, so a preset may hold a zero byte. A case
// that needs one must pass the length when it builds the string: "Size = 0.5\n" is 11 bytes, and
// the zero byte and the last newline make 13.
void Preset(const TempDir& d, const std::string& name, const std::string& bytes) {
  WriteFileBytes(d / name, bytes);
}

// A failed ASSERT leaves only this function, not the test that called it; the test loop looks for
// such a failure itself after preparing.
void Picture(const TempDir& d, const std::string& name) {
  std::vector<uint8_t> rgba(16 * 16 * 4, 200);
  ASSERT_TRUE(WriteRGBA(d / name, 16, 16, rgba));
}

// Standard error goes first because reports and refusals appear there; standard output counts only
// when it is empty, as for --help. Text without a newline is returned whole.
std::string FirstLine(const ToolResult& r) {
  const std::string& text = r.err.empty() ? r.out : r.err;
  return text.substr(0, text.find('\n'));
}

// Three groups: option values, presets, and exit codes. An option value may be a number or the
// start of a label in any case, as long as it fits a single label: "alpha" is accepted, "luma"
// fits two and is refused. The codes are 0 for success, 2 for a command that is refused, including
// missing files and outputs that must not be overwritten, and 1 for an input that is there but
// cannot be read as a picture.
std::vector<CommandCase> Cases() {
  // The three bytes of the UTF-8 byte-order mark. They stay a string of their own and are joined
  // with +, because a hex escape would swallow any hex digit that follows it in the same literal.
  // The lambdas capture a copy, since this variable is gone when they run.
  const std::string bom = "\xEF\xBB\xBF";
  return {
      // Option values.
      {"option by its label", nullptr, Small({"--set", "Mask Source=Green Screen", "--out", "o"}),
       0, "nox-render: 1 frames, 32x18, "},
      {"option by the start of its label, any case", nullptr,
       Small({"--set", "Mask Source=alpha", "--out", "o"}), 0, "nox-render: 1 frames, 32x18, "},
      {"option number past the list", nullptr, Small({"--set", "Render Scale=75", "--out", "o"}), 2,
       "nox-render: parameter \"Render_Scale\" has no option 75; options: 0 \"Auto\", 1 \"Full\", "
       "2 \"75%\", 3 \"50%\""},
      {"option number far past the list", nullptr, Small({"--set", "Material=99", "--out", "o"}), 2,
       "nox-render: parameter \"Material\" has no option 99; options: 0 \"None\", 1 \"Auto\", "},
      {"start of two labels", nullptr, Small({"--set", "Mask Source=luma", "--out", "o"}), 2,
       "nox-render: option \"luma\" of parameter \"Mask_Source\" is ambiguous: it fits \"Luma "
       "Key\" and \"Luma Key Dark\""},
      {"sweep between starts of labels", nullptr,
       Small({"--sweep", "Mask Source=alpha:gre", "--out", "o"}), 0,
       "nox-render: sweep of Mask Source, 4 values at frame 0, 32x18, "},
      {"sweep to an option number past the list", nullptr,
       Small({"--sweep", "Material=0:12", "--out", "o"}), 2,
       "nox-render: parameter \"Material\" has no option 12; options: 0 \"None\""},
      // Presets.
      {"preset starting with a byte-order mark",
       [bom](const TempDir& d) { Preset(d, "look.preset", bom + "Size = 0.6\nMaterial = spa\n"); },
       Small({"--preset", "look.preset", "--out", "o"}), 0, "nox-render: 1 frames, 32x18, "},
      {"byte-order mark before a setting that is refused",
       [bom](const TempDir& d) { Preset(d, "look.preset", bom + "Material = 99\n"); },
       Small({"--preset", "look.preset", "--out", "o"}), 2,
       "nox-render: parameter \"Material\" has no option 99; options: "},
      {"preset option by the start of its label",
       [](const TempDir& d) { Preset(d, "look.preset", "# mine\nMask Source = blue\n"); },
       Small({"--preset", "look.preset", "--out", "o"}), 0, "nox-render: 1 frames, 32x18, "},
      {"preset that is a folder",
       [](const TempDir& d) { ASSERT_EQ(::mkdir((d / "looks").c_str(), 0777), 0); },
       Small({"--preset", "looks", "--out", "o"}), 2,
       "nox-render: preset looks is a folder; name a preset file"},
      {"empty preset", [](const TempDir& d) { Preset(d, "empty.preset", ""); },
       Small({"--preset", "empty.preset", "--out", "o"}), 2,
       "nox-render: preset empty.preset is empty"},
      {"preset of blank lines and a byte-order mark",
       [bom](const TempDir& d) { Preset(d, "blank.preset", bom + "\n \r\n\t\n"); },
       Small({"--preset", "blank.preset", "--out", "o"}), 2,
       "nox-render: preset blank.preset is empty"},
      {"picture given as a preset", [](const TempDir& d) { Picture(d, "photo.png"); },
       Small({"--preset", "photo.png", "--out", "o"}), 2,
       "nox-render: preset photo.png is not a text file (a preset is NAME = VALUE lines)"},
      {"preset with a zero byte",
       [](const TempDir& d) { Preset(d, "nul.preset", std::string("Size = 0.5\n\0\n", 13)); },
       Small({"--preset", "nul.preset", "--out", "o"}), 2,
       "nox-render: preset nul.preset is not a text file"},
      {"preset that does not exist", nullptr, Small({"--preset", "none.preset", "--out", "o"}), 2,
       "nox-render: cannot open preset none.preset: No such file or directory"},
      // Exit codes.
      {"help", nullptr, {"--help"}, 0, "Usage: nox-render [options] [INPUT]"},
      {"unknown option", nullptr, {"--colour", "red"}, 2, "nox-render: unknown option --colour"},
      {"input that does not exist", nullptr, Small({"nope.mov", "--out", "o.mov"}), 2,
       "nox-render: cannot open input nope.mov: No such file or directory"},
      {"plug-in that does not exist", nullptr, Small({"--plugin", "./none.so", "--out", "o"}), 2,
       "nox-render: cannot load plug-in ./none.so: No such file or directory"},
      {"output over the input under a hard link",
       [](const TempDir& d) {
         Picture(d, "still.png");
         // A hard link is a second name for the same file, so comparing paths would not find the
         // clash; writing to linked.png would destroy still.png. The picture must be written
         // first, as link() needs an existing file.
         ASSERT_EQ(::link((d / "still.png").c_str(), (d / "linked.png").c_str()), 0);
       },
       Small({"still.png", "--out", "linked.png"}), 2,
       "nox-render: output linked.png is the input still.png under another name (a hard link); "
       "nox-render never writes over its input, choose another --out"},
      {"video output over the input under a hard link",
       [](const TempDir& d) {
         Picture(d, "still.png");
         // The same clash with a video's extension, so that the check is also met on the way that
         // writes a video. The file behind the name is still the PNG picture.
         ASSERT_EQ(::link((d / "still.png").c_str(), (d / "linked.mov").c_str()), 0);
       },
       Small({"still.png", "--out", "linked.mov"}), 2,
       "nox-render: output linked.mov is the input still.png under another name (a hard link)"},
      {"sweep into a folder of the user's",
       [](const TempDir& d) {
         ASSERT_EQ(::mkdir((d / "o").c_str(), 0777), 0);
         // A single foreign file is enough to refuse the folder, and the message must name it.
         WriteFileBytes(d / "o/notes.txt", "mine");
       },
       Small({"--sweep", "Scope", "--out", "o"}), 2,
       "nox-render: output folder o holds other files (notes.txt)"},
      {"video over a file of the user's",
       [](const TempDir& d) { WriteFileBytes(d / "keep.mov", "someone's edit"); },
       Small({"--out", "keep.mov"}), 2,
       "nox-render: output keep.mov exists and is not nox-render output"},
      {"input that is no picture",
       [](const TempDir& d) { WriteFileBytes(d / "notes.png", "hello"); },
       Small({"notes.png", "--out", "o"}), 1, "nox-render: cannot read notes.png: not a PNG file"},
  };
}

TEST(CommandRules, EachCommandLineAnswersWithItsExitCodeAndFirstLine) {
  // The list returned by Cases() lives until the loop ends, so the reference into it stays valid.
  for (const CommandCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Calling an empty std::function would throw, so cases without preparation are skipped here.
    if (c.prepare) c.prepare(dir);
    // An ASSERT that failed in prepare only returned from the lambda or helper; without this check
    // the tool would run on files that are not there.
    if (::testing::Test::HasFatalFailure()) return;
    const ToolResult r = RunTool(c.args, "", dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // rfind with position 0 matches only at the very start, so the expected text can stop before
    // parts that vary, such as the rest of a long list of options.
    EXPECT_EQ(FirstLine(r).rfind(c.firstLine, 0), 0u) << FirstLine(r);
    // Successful runs may print more than one line, so the count is checked only for failures.
    // Exactly one newline also means that the message is terminated.
    if (c.exitCode != 0) {
      // A refusal is that one line and nothing else.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

}  // namespace
}  // namespace noxtools
