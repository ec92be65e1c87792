#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PerfTestSupport.h"
#include "diagnostics/PerfLog.h"
#include "platform/DocumentsFolder.h"

namespace diagtest {
namespace {

struct CandidateCase {
  const char* name;
  std::string documents;
  std::map<std::string, std::string> variables;
  std::vector<std::string> expected;
};

class CandidateOrder : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateOrder, FollowsDocumentsOneDriveProfilePublic) {
  const CandidateCase& c = GetParam();
  ScopedFakeEnvironment fake;
  fake.env.documents = c.documents;
  fake.env.variables = c.variables;
  EXPECT_EQ(LogFolderCandidates(), c.expected);
}

const CandidateCase kCandidateCases[] = {
    {"AllKnown",
     "/home/ana/Documents",
     {{"OneDrive", "/cloud/ana"}, {"USERPROFILE", "/home/ana"}, {"PUBLIC", "/srv/public"}},
     {"/home/ana/Documents/NoxFX/", "/cloud/ana/Documents/NoxFX/", "/home/ana/Documents/NoxFX/",
      "/srv/public/Documents/NoxFX/"}},
    {"OnlyDocuments", "/home/ana/Documents", {}, {"/home/ana/Documents/NoxFX/"}},
    {"NoDocumentsFolder",
     "",
     {{"USERPROFILE", "/home/ana"}, {"PUBLIC", "/srv/public"}},
     {"/home/ana/Documents/NoxFX/", "/srv/public/Documents/NoxFX/"}},
    {"EmptyVariableStillCounts",
     "/d",
     {{"OneDrive", ""}, {"PUBLIC", "/p"}},
     {"/d/NoxFX/", "/Documents/NoxFX/", "/p/Documents/NoxFX/"}},
    {"OrderIsFixedNotAlphabetical",
     "",
     {{"PUBLIC", "/a"}, {"OneDrive", "/c"}, {"USERPROFILE", "/b"}},
     {"/c/Documents/NoxFX/", "/b/Documents/NoxFX/", "/a/Documents/NoxFX/"}},
    {"UnrelatedVariablesIgnored", "", {{"HOME", "/home/ana"}, {"FX_PERF", "1"}}, {}},
    {"NothingKnown", "", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CandidateOrder, ::testing::ValuesIn(kCandidateCases),
                         [](const ::testing::TestParamInfo<CandidateCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(LogFolderCandidates, ListIsKeptOnceNotEmpty) {
  ScopedFakeEnvironment fake;
  fake.env.documents = "/d";
  const std::vector<std::string> first = LogFolderCandidates();
  fake.env.documents = "/elsewhere";
  fake.env.variables["PUBLIC"] = "/p";
  EXPECT_EQ(LogFolderCandidates(), first);
  EXPECT_EQ(fake.env.documentsLookups, 1);
}

TEST(LogFolderCandidates, EmptyListIsBuiltAgainButDocumentsAskedOnce) {
  ScopedFakeEnvironment fake;
  EXPECT_TRUE(LogFolderCandidates().empty());
  fake.env.documents = "/d";  // too late: the Documents folder is looked up once per process
  fake.env.variables["PUBLIC"] = "/p";
  EXPECT_EQ(LogFolderCandidates(), std::vector<std::string>{"/p/Documents/NoxFX/"});
  EXPECT_EQ(fake.env.documentsLookups, 1);
}

TEST(LogFolderCandidates, PlatformDocumentsFolderComesFirst) {
  // No stand-in: the platform's own Documents folder (XDG_DOCUMENTS_DIR or ~/Documents).
  ResetPerfLogProcessState();
  const std::string documents = platform::UserDocumentsFolder();
  const std::vector<std::string> candidates = LogFolderCandidates();
  ResetPerfLogProcessState();
  if (documents.empty()) GTEST_SKIP() << "no Documents folder known in this environment";
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), documents + "/NoxFX/");
}

}  // namespace
}  // namespace diagtest
