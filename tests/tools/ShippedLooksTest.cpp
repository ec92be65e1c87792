// The looks shipped in looks/ load and render: each on the demo backdrop its "# Try:"
// line names, without a setting that does nothing or advice that its source finds no
// subject, each changing the picture, and each pictured in the guide as it renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace noxtools {
namespace {

const std::string kLooks = std::string(NOX_SOURCE_DIR) + "/looks";

struct Look {
  std::string name;
  std::string path;
  std::string backdrop;  // empty: the transparent demo figure
};

std::vector<Look> ShippedLooks() {
  std::vector<Look> looks;
  for (const std::string& file : ListFolder(kLooks)) {
    if (file.size() < 8 || file.compare(file.size() - 7, 7, ".preset") != 0) continue;
    Look look{file.substr(0, file.size() - 7), kLooks + "/" + file, ""};
    // "# Try: nox-live --preset-dir looks --demo-backdrop green (key 6)"
    const std::string text = ReadFileBytes(look.path);
    const size_t tryLine = text.find("# Try:");
    const size_t option = text.find("--demo-backdrop ", tryLine);
    if (tryLine != std::string::npos && option < text.find('\n', tryLine)) {
      const size_t from = option + 16;
      look.backdrop = text.substr(from, text.find_first_of(" \n", from) - from);
    }
    looks.push_back(look);
  }
  return looks;
}

std::vector<std::string> On(const std::string& backdrop, std::vector<std::string> args) {
  if (!backdrop.empty()) args.insert(args.end(), {"--demo-backdrop", backdrop});
  return args;
}

TEST(ShippedLooks, EachLoadsRendersAndIsInTheGuide) {
  const std::vector<Look> looks = ShippedLooks();
  // The keys 1 to 9 of nox-live, each holding one; four are for keyed or opaque
  // pictures.
  ASSERT_EQ(looks.size(), 9u);
  EXPECT_EQ(
      std::count_if(looks.begin(), looks.end(), [](const Look& l) { return !l.backdrop.empty(); }),
      4);
  const std::string guide = ReadFileBytes(std::string(NOX_SOURCE_DIR) + "/docs/guide.md");
  const std::vector<std::string> small = {"--size",         "128x72", "--frames", "3",
                                          "--sheet-frames", "0",      "-q"};
  std::map<std::string, std::string> plain;  // the default look's last frame, by backdrop
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    TempDir dir;
    if (!plain.count(look.backdrop)) {
      std::vector<std::string> args = On(look.backdrop, small);
      args.insert(args.end(), {"--out", dir / "plain"});
      const ToolResult r = RunTool(args);
      ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
      plain[look.backdrop] = ReadFileBytes(dir / "plain/frame_0002.png");
    }
    std::vector<std::string> args = On(look.backdrop, small);
    args.insert(args.end(), {"--preset", look.path, "--out", dir / "o"});
    const ToolResult r = RunTool(args);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string frame = ReadFileBytes(dir / "o/frame_0002.png");
    ASSERT_FALSE(frame.empty());
    // The grid is the plug-in's start, said out loud; every other look changes it.
    if (look.name != "01-grid") {
      EXPECT_FALSE(frame == plain[look.backdrop]) << "changes nothing";
    }
    EXPECT_TRUE(Exists(std::string(NOX_SOURCE_DIR) + "/docs/guide/looks/" + look.name + ".png"));
    EXPECT_NE(guide.find("(guide/looks/" + look.name + ".png)"), std::string::npos)
        << "docs/guide.md does not show it";
  }
}

TEST(ShippedLooks, TheGuidesPictureOfAKeyedLookRendersAsCommitted) {
  // As scripts/guide.sh renders it (its "common" size and rate, 16 frames).
  TempDir dir;
  const ToolResult r =
      RunTool({"-q", "--out", dir / "o", "--size", "256x144", "--fps", "15", "--frames", "16",
               "--sheet-frames", "0", "--preset", kLooks + "/06-keyed-performer-sparks.preset",
               "--demo-backdrop", "green"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
  EXPECT_TRUE(ReadFileBytes(dir / "o/frame_0015.png") ==
              ReadFileBytes(std::string(NOX_SOURCE_DIR) +
                            "/docs/guide/looks/06-keyed-performer-sparks.png"))
      << "docs/guide/looks/06-keyed-performer-sparks.png differs from what the plug-in renders "
         "now; run scripts/guide.sh";
}

}  // namespace
}  // namespace noxtools
