// Fixture for tests that render: the shared headless context is current in each test,
// and the test runs inside a host state keeper, as every entry call of the plug-in does.
// A GL helper used outside any keeper fails the test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "EntryCall.h"
#include "TestContext.h"
#include "base/gl/HostStateKeeper.h"

namespace noxtest {

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeSharedContextCurrent(&error)) << error;
    unkeptBefore_ = ffglex::HostStateKeeper::UnkeptUses();
    keeper_.emplace();
  }
  // Checked when the test object goes, so fixtures with a TearDown of their own are
  // held to it too.
  ~GLTest() override {
    keeper_.reset();
    EXPECT_EQ(ffglex::HostStateKeeper::UnkeptUses(), unkeptBefore_)
        << "a GL helper ran outside the host state keeper";
  }

  template <typename Call>
  static auto AsEntryCall(Call&& call) {
    return noxtest::AsEntryCall(std::forward<Call>(call));
  }

  // The test's own call ends (the state is back as it was when the call began) and the
  // test acts as the host until BeginCall opens the next one, which reads what the host
  // left as the host's.
  void EndCall() { keeper_.reset(); }
  void BeginCall() { keeper_.emplace(); }

 private:
  std::optional<ffglex::HostStateKeeper> keeper_;
  long unkeptBefore_ = 0;
};

}  // namespace noxtest
