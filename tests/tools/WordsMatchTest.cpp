// What the README and the guide tell a new user matches what the programs do: the
// quick start's render by hand runs after the demo, the parameter counts are the
// plug-in's, and the live window's exit status for a missing camera or file is the
// exit table's.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace noxtools {
namespace {

std::string Doc(const std::string& name) {
  return ReadFileBytes(std::string(NOX_SOURCE_DIR) + "/" + name);
}

// The arguments of a shell line, up to its comment.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(WordsMatch, TheQuickStartsRenderByHandRunsAfterTheDemo) {
  const std::string readme = Doc("README.md");
  const size_t start = readme.find("### Quick start");
  ASSERT_NE(start, std::string::npos);
  const std::string block = readme.substr(start, readme.find("```\n", start + 20) - start);
  std::vector<std::string> byHand;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("build/nox-render --out", 0) == 0) byHand = Words(line);
  }
  ASSERT_FALSE(byHand.empty()) << block;

  // What scripts/demo.sh leaves: a render a look in out/demo/NAME (small here).
  TempDir dir;
  for (const char* look : {"grid", "sparks"}) {
    const ToolResult demo = RunTool({"--plugin", ProbePluginPath(), "--size", "8x8", "--frames",
                                     "1", "-q", "--out", std::string("out/demo/") + look},
                                    "", dir.path());
    ASSERT_TRUE(demo.exited && demo.exitCode == 0) << demo.Describe();
  }
  std::vector<std::string> args(byHand.begin() + 1, byHand.end());
  args.insert(args.end(), {"--plugin", ProbePluginPath(), "--size", "8x8", "--frames", "1", "-q"});
  const ToolResult r = RunTool(args, "", dir.path());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(WordsMatch, TheParameterCountsAreThePlugIns) {
  const ToolResult info = RunTool({"--info"});
  ASSERT_TRUE(info.exited && info.exitCode == 0) << info.Describe();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info.out, m, std::regex("Parameters \\((\\d+)\\)"))) << info.out;
  const std::string count = m[1];
  const std::string guide = Doc("docs/guide.md");
  ASSERT_TRUE(std::regex_search(guide, m, std::regex("The plug-in has (\\d+) parameters")));
  EXPECT_EQ(m[1], count) << "docs/guide.md";
  const std::string readme = Doc("README.md");
  ASSERT_TRUE(std::regex_search(readme, m, std::regex("identity and its (\\d+) parameters")));
  EXPECT_EQ(m[1], count) << "README.md";
}

TEST(WordsMatch, TheLiveWindowsExitStatusIsTheTables) {
  // The exit table gives 2 for an input that does not exist (the live tests run it).
  const std::string readme = Doc("README.md");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      readme, m, std::regex("A missing camera or file ends [^.]*exit status\\s+(\\d+)")))
      << "the nox-live section no longer says how a missing camera or file ends";
  EXPECT_EQ(m[1], "2");
}

}  // namespace
}  // namespace noxtools
