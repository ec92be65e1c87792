// Replays the fuzzer's seed inputs and every input that once broke the entry
// (fuzz/corpus and fuzz/regressions) through the same decoder the fuzz target uses,
// against the plug-in linked into this program, in a context of its own. Each must
// run to its end without a crash, a sanitizer report or a broken host-state
// invariant, and leave no GL object behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../fuzz/EntryProgram.h"
#include "GLCensus.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "ReliabilityHost.h"
#include "TestContext.h"
#include "host/PlugMain.h"

namespace reliability {
namespace {

// The paths come back sorted, since readdir promises no order and a replay should run the same way
// every time. A folder that cannot be opened gives an empty list, just like an empty one.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // A dot anywhere in the name rules the entry out: "." and "..", hidden files and names with
      // an extension such as "notes.md". Inputs must have bare names to be replayed.
      if (name.empty() || name[0] == '.' || name.find('.') != std::string::npos) continue;
      files.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as no bytes at all, so it is replayed as an empty input.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class FuzzReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context_ = NewCurrentContext(&error);
    ASSERT_TRUE(context_) << error;
    output_ = hostkit::OutputTarget::Create(48, 32, &error);
    readTarget_ = hostkit::OutputTarget::Create(4, 4, &error);
    const std::vector<uint8_t> picture = FigurePicture(40, 24, 0);
    input_ = hostkit::InputTexture::FromRGBA8(40, 24, picture.data(), &error, 64, 32);
    ASSERT_TRUE(output_ && readTarget_ && input_) << error;
    env_.entry = DispatchPlugMain;
    env_.outputFbo = output_->fbo();
    env_.readFbo = readTarget_->fbo();
    env_.outputWidth = output_->width();
    env_.outputHeight = output_->height();
    env_.input = input_->Desc();
    // Taken last, so that the fixture's own targets and texture are not counted as left behind.
    baseline_ = GLCensus::Take();
  }
  void TearDown() override {
    // This also runs after a failed SetUp, when context_ may be null. The resets below delete GL
    // objects, which needs the context current.
    if (!context_ || !context_->MakeCurrent()) return;
    input_.reset();
    output_.reset();
    readTarget_.reset();
  }

  // All files of one test share the environment, the tally and the baseline, so an object left by
  // one input also shows in the counts of those after it.
  void Replay(const std::string& path) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = ReadFile(path);
    // ADD_FAILURE is not fatal: the program runs on, and the trace above names the file.
    env_.violation = [](const std::string& what) { ADD_FAILURE() << what; };
    entryfuzz::Program program(env_, entryfuzz::Limits{}, &tally_);
    program.Run(bytes.data(), bytes.size());
    const GLCensus left = GLCensus::Take().Since(baseline_);
    EXPECT_EQ(left.Total(), 0u) << left.Describe();
  }

  std::unique_ptr<hostkit::GLContext> context_;
  std::unique_ptr<hostkit::OutputTarget> output_;
  std::unique_ptr<hostkit::OutputTarget> readTarget_;
  std::unique_ptr<hostkit::InputTexture> input_;
  entryfuzz::Environment env_;
  entryfuzz::Tally tally_;
  GLCensus baseline_;
};

TEST_F(FuzzReplayTest, SeedInputs) {
  const std::vector<std::string> files =
      FilesIn(std::string(noxtest::SourceDir()) + "/fuzz/corpus");
  // Without this check an empty folder would pass the loop below without replaying anything.
  ASSERT_FALSE(files.empty()) << "no seed inputs found";
  for (const std::string& file : files) Replay(file);
  EXPECT_GT(tally_.frames, 0u) << "the seeds draw frames";
  EXPECT_GT(tally_.instantiations, 0u);
}

TEST_F(FuzzReplayTest, InputsThatOnceFailed) {
  // An empty or absent folder is fine here: the loop then has nothing to run.
  for (const std::string& file : FilesIn(std::string(noxtest::SourceDir()) + "/fuzz/regressions")) {
    Replay(file);
  }
}

}  // namespace
}  // namespace reliability
