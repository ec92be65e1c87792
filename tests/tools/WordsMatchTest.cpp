// What the README and the guide tell a new user matches what the programs do: the
// quick start's render by hand runs after the demo, the parameter counts are the
// plug-in's, and the live window's exit status for a missing camera or file is the
// exit table's.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace noxtools {
namespace {

std::string Doc(const std::string& name) {
  return ReadFileBytes(std::string(NOX_SOURCE_DIR) + "/" + name);
}

// The number written right after the first `phrase` in `text` (spaces and line breaks
// between skipped), or "" when there is none.
std::string NumberAfter(const std::string& text, const std::string& phrase, size_t from = 0) {
  size_t at = text.find(phrase, from);
  if (at == std::string::npos) return "";
  at += phrase.size();
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(at, end - at);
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
  const std::string count = NumberAfter(info.out, "Parameters (");
  ASSERT_FALSE(count.empty()) << info.out;
  EXPECT_EQ(NumberAfter(Doc("docs/guide.md"), "The plug-in has"), count) << "docs/guide.md";
  EXPECT_EQ(NumberAfter(Doc("README.md"), "identity and its"), count) << "README.md";
}

TEST(WordsMatch, TheLiveWindowsExitStatusIsTheTables) {
  // The exit table gives 2 for an input that does not exist (the live tests run it).
  const std::string readme = Doc("README.md");
  const size_t sentence = readme.find("A missing camera or file ends");
  ASSERT_NE(sentence, std::string::npos)
      << "the nox-live section no longer says how a missing camera or file ends";
  const size_t status = readme.find("exit status", sentence);
  ASSERT_LT(status, readme.find('.', sentence));
  EXPECT_EQ(NumberAfter(readme, "exit status", status), "2");
}

}  // namespace
}  // namespace noxtools
