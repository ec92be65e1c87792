// The guide cannot drift from the code: its pictures are listed in
// docs/guide/strips.txt, every one exists and is shown in docs/guide.md, and the
// ones marked "check" render now exactly as committed (host-clock mode makes them
// reproducible byte for byte). scripts/guide.sh regenerates them all.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace noxtools {
namespace {

struct Strip {
  std::string name;
  bool check = false;
  std::vector<std::string> args;  // the common ones first
};

std::vector<Strip> ReadStrips() {
  std::ifstream list(std::string(NOX_SOURCE_DIR) + "/docs/guide/strips.txt");
  EXPECT_TRUE(list.good()) << "docs/guide/strips.txt is missing";
  std::vector<std::string> common;
  std::vector<Strip> strips;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream words(line);
    Strip s;
    std::string mark, word;
    if (!(words >> s.name) || s.name[0] == '#') continue;
    words >> mark;
    while (words >> word) s.args.push_back(word);
    if (s.name == "common") {
      common = s.args;
      continue;
    }
    s.check = mark == "check";
    s.args.insert(s.args.begin(), common.begin(), common.end());
    strips.push_back(s);
  }
  return strips;
}

TEST(GuideStrips, EveryListedPictureExistsAndIsShownInTheGuide) {
  const std::vector<Strip> strips = ReadStrips();
  ASSERT_GE(strips.size(), 24u);  // one strip per parameter of the plug-in
  const std::string guide = ReadFileBytes(std::string(NOX_SOURCE_DIR) + "/docs/guide.md");
  for (const Strip& s : strips) {
    EXPECT_TRUE(Exists(std::string(NOX_SOURCE_DIR) + "/docs/guide/" + s.name + ".png")) << s.name;
    EXPECT_NE(guide.find("(guide/" + s.name + ".png)"), std::string::npos)
        << "docs/guide.md does not show guide/" << s.name << ".png";
  }
}

TEST(GuideStrips, MarkedPicturesRenderAsCommitted) {
  int checked = 0;
  for (const Strip& s : ReadStrips()) {
    if (!s.check) continue;
    ++checked;
    TempDir dir;
    std::vector<std::string> args = {"-q", "--out", dir / "o"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    const ToolResult r = RunTool(args);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << s.name << ": " << r.Describe();
    // A guide picture never sweeps or sets something that does nothing.
    EXPECT_EQ(r.err, "") << s.name;
    EXPECT_TRUE(ReadFileBytes(dir / "o/sweep.png") ==
                ReadFileBytes(std::string(NOX_SOURCE_DIR) + "/docs/guide/" + s.name + ".png"))
        << "docs/guide/" << s.name
        << ".png differs from what the plug-in renders now; run scripts/guide.sh";
  }
  EXPECT_GE(checked, 3);
}

}  // namespace
}  // namespace noxtools
