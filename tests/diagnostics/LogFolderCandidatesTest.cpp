/*
 * Checks which log folders LogFolderCandidates lists, in what order, and what it remembers between
 * calls. The first tests put a fake environment in place, set its documents folder and variables,
 * and compare the whole list. The last group sets real process variables instead and resets the
 * remembered state around the call.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PerfTestSupport.h"
#include "diagnostics/PerfLog.h"

namespace diagtest {
namespace {

struct CandidateCase {
  // Used as the test name suffix, so it must be unique and hold only letters, digits or
  // underscores.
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

// The documents folder gets "/NoxFX/" appended, each variable "/Documents/NoxFX/". Duplicates
// stay: in AllKnown the documents folder and USERPROFILE both give "/home/ana/Documents/NoxFX/".
// An empty documents folder adds nothing, while an empty variable still gives "/Documents/NoxFX/".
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

// Once a call has found a candidate, later changes to the documents folder or the variables no
// longer alter the list.
TEST(LogFolderCandidates, ListIsKeptOnceNotEmpty) {
  ScopedFakeEnvironment fake;
  fake.env.documents = "/d";
  const std::vector<std::string> first = LogFolderCandidates();
  fake.env.documents = "/elsewhere";
  fake.env.variables["PUBLIC"] = "/p";
  EXPECT_EQ(LogFolderCandidates(), first);
  EXPECT_EQ(fake.env.documentsLookups, 1);
}

// An empty list is not kept, so the second call reads the variables afresh and finds PUBLIC. The
// empty documents answer is kept, which is why "/d/NoxFX/" is missing.
TEST(LogFolderCandidates, EmptyListIsBuiltAgainButDocumentsAskedOnce) {
  ScopedFakeEnvironment fake;
  EXPECT_TRUE(LogFolderCandidates().empty());
  fake.env.documents = "/d";  // too late: the Documents folder is looked up once per process
  fake.env.variables["PUBLIC"] = "/p";
  EXPECT_EQ(LogFolderCandidates(), std::vector<std::string>{"/p/Documents/NoxFX/"});
  EXPECT_EQ(fake.env.documentsLookups, 1);
}

// No stand-in: the platform's own Documents folder, found from XDG_DOCUMENTS_DIR or else
// HOME. Both are set here (and put back afterwards) so that the case runs in any
// environment, a CI job without HOME included.
struct PlatformCase {
  const char* name;
  const char* home;  // null: unset
  const char* xdg;   // null: unset
  std::vector<std::string> expected;
};

class PlatformDocumentsFolder : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformDocumentsFolder, ComesFirst) {
  const PlatformCase& c = GetParam();
  ScopedVariable home("HOME", c.home);
  ScopedVariable xdg("XDG_DOCUMENTS_DIR", c.xdg);
  // Variables that would add candidates of their own after the Documents folder.
  ScopedVariable oneDrive("OneDrive", nullptr);
  ScopedVariable profile("USERPROFILE", nullptr);
  ScopedVariable publicFolder("PUBLIC", nullptr);
  // Drops any list an earlier test left, which would otherwise be returned in place of one built
  // from these variables. The second reset keeps this case's list from reaching later tests.
  ResetPerfLogProcessState();
  const std::vector<std::string> candidates = LogFolderCandidates();
  ResetPerfLogProcessState();
  EXPECT_EQ(candidates, c.expected);
}

// XDG_DOCUMENTS_DIR names the documents folder itself, so "/data/papers" gives
// "/data/papers/NoxFX/", whereas HOME first gets "/Documents". An empty XDG_DOCUMENTS_DIR counts
// as unset.
const PlatformCase kPlatformCases[] = {
    {"HomeDocuments", "/home/ana", nullptr, {"/home/ana/Documents/NoxFX/"}},
    {"XdgDocumentsBeforeHome", "/home/ana", "/data/papers", {"/data/papers/NoxFX/"}},
    {"EmptyXdgFallsBackToHome", "/home/ana", "", {"/home/ana/Documents/NoxFX/"}},
    {"XdgWithoutHome", nullptr, "/data/papers", {"/data/papers/NoxFX/"}},
    {"NeitherKnown", nullptr, nullptr, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlatformDocumentsFolder, ::testing::ValuesIn(kPlatformCases),
                         [](const ::testing::TestParamInfo<PlatformCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace diagtest
