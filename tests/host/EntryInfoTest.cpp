// Host queries that need no GL context: the information blocks, capabilities, codes the
// plug-in does not implement, and the answers for indices that have no record.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FFGLTypes.h"
#include "PluginLibrary.h"
#include "PluginTest.h"
#include "TestContext.h"

namespace {

using hostkit::PluginLibrary;
using noxtest::PluginTest;

// Copies the four bytes out with memcpy, so the offset needs no alignment and the block is not
// read through a pointer of another type. The value comes out in the machine's own byte order, as
// the plug-in stored it.
uint32_t ReadU32(const unsigned char* bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Reads the block by byte offset instead of by member, so a change in the structure's layout fails
// here too. The offsets follow on from each other: two 32-bit numbers at 0 and 4, four identifier
// bytes at 8, sixteen name bytes at 12, and the type at 12 + 16 = 28. The ASSERT leaves only this
// helper; the calling test goes on.
void ExpectBasicInfoBlock(const ffgl::PluginInfoBlock* info) {
  ASSERT_NE(info, nullptr) << "code 0 answered no block";
  const auto* bytes = reinterpret_cast<const unsigned char*>(info);
  EXPECT_EQ(ReadU32(bytes, 0), 2u) << "API major";
  EXPECT_EQ(ReadU32(bytes, 4), 1u) << "API minor";
  // The length is given because the four identifier bytes are followed directly by the name, with
  // no terminator between them.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 8), 4), "TQZX");
  // Ten characters are listed and the language fills the other six with zeros. The comparison
  // covers all sixteen bytes, so stray bytes after the name fail as well.
  const char expectedName[16] = {'N', 'o', 'x', ' ', 'T', 'e', 's', 's', 'e', 'l'};
  EXPECT_EQ(std::memcmp(bytes + 12, expectedName, 16), 0)
      << "name field: \"" << std::string(reinterpret_cast<const char*>(bytes + 12), 16) << "\"";
  EXPECT_EQ(ReadU32(bytes, 28), 0u) << "plug-in type (effect)";
}

TEST_F(PluginTest, BasicInfoBlockHasTheRegisteredIdentity) {
  ExpectBasicInfoBlock(plugin_->Info());
}

TEST_F(PluginTest, ExtendedInfoBlockHasVersionOneAndNoData) {
  const ffgl::PluginExtendedInfoBlock* info = plugin_->ExtendedInfo();
  ASSERT_NE(info, nullptr) << "code 13 answered no block";
  const auto* bytes = reinterpret_cast<const unsigned char*>(info);
  // The two versions are read as raw words at offsets 0 and 4, while the texts and the data
  // pointer go through the structure's members.
  EXPECT_EQ(ReadU32(bytes, 0), 1u) << "plug-in major version";
  EXPECT_EQ(ReadU32(bytes, 4), 0u) << "plug-in minor version";
  // A null text would also be read as "nothing to say" by hosts; anything else must be empty.
  EXPECT_TRUE(info->description == nullptr || info->description[0] == '\0')
      << "description \"" << info->description << "\"";
  // The message after << is evaluated only when the expectation fails, and then the pointer is
  // known not to be null, so printing it is fine.
  EXPECT_TRUE(info->about == nullptr || info->about[0] == '\0')
      << "about \"" << info->about << "\"";
  // Offset 24 is what two 32-bit versions and two 8-byte pointers add up to (4 + 4 + 8 + 8), so
  // this line counts on 64-bit pointers.
  EXPECT_EQ(ReadU32(bytes, 24), 0u) << "extended data size";
  EXPECT_EQ(info->data, nullptr);
}

TEST_F(PluginTest, LogCallbackIsExportedAndNeverCalledByQueries) {
  ASSERT_TRUE(plugin_->HasLogCallbackExport());
  // The callback is a plain function pointer, so its lambda can capture nothing; a static local is
  // reachable without a capture. It is set to 0 again below because a static keeps its value when
  // the test is repeated in one process.
  static int calls = 0;
  calls = 0;
  plugin_->SetLogCallback([](const char*) { ++calls; });
  plugin_->ParameterCount();
  plugin_->ParameterName(0);
  // Code 1000 is one of those UnknownCodeTest expects to fail, so a refused call is covered as
  // well as two answered ones.
  plugin_->Call(1000, 0, nullptr);
  // The callback is taken out before the count is checked, so later tests in this process do not
  // run with it.
  plugin_->SetLogCallback(nullptr);
  EXPECT_EQ(calls, 0);
}

// One row of the code 10 table: the capability asked for and the exact number expected back, which
// is not always a plain yes or no.
struct CapabilityCase {
  const char* name;
  uint32_t capability;
  uint64_t expected;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// without it the rows would show up as raw bytes.
void PrintTo(const CapabilityCase& c, std::ostream* out) { *out << c.name; }

class CapabilityTest : public PluginTest, public ::testing::WithParamInterface<CapabilityCase> {};

TEST_P(CapabilityTest, AnswersTheSupportedCapabilities) {
  EXPECT_EQ(plugin_->Capability(GetParam().capability), GetParam().expected);
}

// Minimum and maximum inputs are both 1, so the plug-in takes exactly one picture. The rows
// expecting 0 include values with no meaning here, up to all bits set, which must get the same
// answer as an unsupported capability.
INSTANTIATE_TEST_SUITE_P(Code10, CapabilityTest,
                         ::testing::Values(CapabilityCase{"SetTime", 5, 1},
                                           CapabilityCase{"MinimumInputs", 10, 1},
                                           CapabilityCase{"MaximumInputs", 11, 1},
                                           CapabilityCase{"TopLeftOrientation", 16, 0},
                                           CapabilityCase{"Zero", 0, 0},
                                           CapabilityCase{"Unknown1000", 1000, 0},
                                           CapabilityCase{"AllBits", 0xFFFFFFFFu, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class UnknownCodeTest : public PluginTest, public ::testing::WithParamInterface<uint32_t> {};

// Each code is sent with input 0 and with input 1, so the refusal cannot hang on the input value.
TEST_P(UnknownCodeTest, AnswersFail) {
  EXPECT_EQ(plugin_->Call(GetParam(), 0, nullptr), ffgl::kFail);
  EXPECT_EQ(plugin_->Call(GetParam(), 1, nullptr), ffgl::kFail);
}

// The generated test name carries the decimal code, for example Code4294967295 for the last one,
// so a code may be listed only once.
INSTANTIATE_TEST_SUITE_P(Codes, UnknownCodeTest,
                         ::testing::Values(1u, 3u, 11u, 12u, 14u, 24u, 25u, 26u, 27u, 28u, 29u, 30u,
                                           52u, 53u, 100u, 1000u, 0xFFFFFFFFu),
                         [](const auto& info) { return "Code" + std::to_string(info.param); });

TEST_F(PluginTest, ShortNameIsNull) { EXPECT_EQ(plugin_->ShortName(), 0u); }

TEST_F(PluginTest, ThumbnailIsAbsent) {
  // Starts with 7 and 9 so that the zeros expected below can only have been written by the call:
  // it answers FAIL and still clears the size.
  ffgl::ThumbnailData thumbnail{7, 9, nullptr};
  EXPECT_EQ(plugin_->Thumbnail(&thumbnail), ffgl::kFail);
  EXPECT_EQ(thumbnail.width, 0u);
  EXPECT_EQ(thumbnail.height, 0u);
}

TEST_F(PluginTest, EnableCapabilityWithoutInstanceFails) {
  // Capability 5 is answered with 1 by code 10 and the others with 0; without an instance the
  // answer is the same for all of them.
  for (uint32_t capability : {0u, 5u, 16u, 1000u}) {
    SCOPED_TRACE(capability);
    EXPECT_EQ(plugin_->EnableCapability(nullptr, capability), ffgl::kFail);
  }
}

// Walks the prototype through both ways of coming into being: on demand by a query, and by an
// explicit initialise. Repeating either DeInitialise or Initialise must succeed. The last
// Initialise leaves the plug-in initialised, as the closing count confirms.
TEST_F(PluginTest, PrototypeComesBackAfterDeInitialise) {
  EXPECT_EQ(plugin_->DeInitialise(), ffgl::kSuccess);
  EXPECT_EQ(plugin_->DeInitialise(), ffgl::kSuccess) << "with no prototype left";
  // A query without code 34 creates the prototype again.
  EXPECT_EQ(plugin_->ParameterCount(), 27u);
  EXPECT_STREQ(PluginLibrary::AsText(plugin_->ParameterName(0)), "Size");
  EXPECT_EQ(plugin_->Initialise(), ffgl::kSuccess);
  EXPECT_EQ(plugin_->Initialise(), ffgl::kSuccess) << "a second initialise";
  EXPECT_EQ(plugin_->DeInitialise(), ffgl::kSuccess);
  // Here a type query comes first after the prototype is gone, where the earlier round used the
  // parameter count.
  EXPECT_EQ(plugin_->ParameterType(23), uint64_t(ffgl::kTypeOption));
  EXPECT_STREQ(PluginLibrary::AsText(plugin_->ParameterName(23)), "Render_Scale");
  EXPECT_EQ(plugin_->Initialise(), ffgl::kSuccess);
  EXPECT_EQ(plugin_->ParameterCount(), 27u);
}

// Codes answered by the prototype for indices that carry no record.
struct MissingIndexCase {
  // The expected answer depends on the code: 0 where it is a text pointer or a count of files or
  // element indices, FAIL for the rest, the element count of code 31 included.
  const char* name;
  uint32_t code;
  uint64_t expected;
};

void PrintTo(const MissingIndexCase& c, std::ostream* out) { *out << c.name; }

class MissingIndexTest : public PluginTest,
                         public ::testing::WithParamInterface<MissingIndexCase> {};

TEST_P(MissingIndexTest, AnswersNoRecord) {
  // Valid indices run from 0 to 26, so 27 is the first without a record. The two largest are the
  // highest signed 32-bit number and the one that would turn into -1 if it were treated as signed.
  for (uint32_t index : {27u, 28u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE("index " + std::to_string(index));
    EXPECT_EQ(plugin_->Call(GetParam().code, index, nullptr), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Prototype, MissingIndexTest,
    ::testing::Values(MissingIndexCase{"Name5", ffgl::kGetParameterName, 0},
                      MissingIndexCase{"Default6", ffgl::kGetParameterDefault, ffgl::kFail},
                      MissingIndexCase{"Type15", ffgl::kGetParameterType, ffgl::kFail},
                      MissingIndexCase{"ElementCount31", ffgl::kGetNumElements, ffgl::kFail},
                      MissingIndexCase{"Usage32", ffgl::kGetParameterUsage, ffgl::kFail},
                      MissingIndexCase{"FileExtensionCount43", ffgl::kGetNumFileExtensions, 0},
                      MissingIndexCase{"Visibility45", ffgl::kGetParameterVisibility, ffgl::kFail},
                      MissingIndexCase{"ElementIndexCount47", ffgl::kGetNumElementIndices, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginTest, RangeOfAMissingIndexIsZeroToOne) {
  for (uint32_t index : {27u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("index " + std::to_string(index));
    // Minimum and maximum start as 5 and 6, so the 0 and 1 checked below must come from the call.
    // Unlike the codes in MissingIndexTest, this one answers success for a missing index.
    ffgl::RangeData range{index, 5.0f, 6.0f};
    EXPECT_EQ(plugin_->CallWith(ffgl::kGetRange, &range, nullptr), ffgl::kSuccess);
    EXPECT_EQ(range.index, index);
    EXPECT_EQ(range.min, 0.0f);
    EXPECT_EQ(range.max, 1.0f);
  }
}

// Structure-taking prototype codes with a record or element that does not exist.
TEST_F(PluginTest, ElementQueriesOutOfRange) {
  struct Case {
    const char* name;
    uint32_t index;
    uint32_t element;
  };
  // The first two rows have no parameter at all; the others have a valid parameter and an element
  // past its end. Element 1 is already too far for parameter 0, element 2 for parameter 20 and
  // element 12 for parameter 17.
  const Case cases[] = {
      {"missing parameter", 27, 0},           {"huge parameter", 0xFFFFFFFFu, 0},
      {"range beyond its element", 0, 1},     {"option beyond its list", 17, 12},
      {"option far beyond", 23, 0xFFFFFFFFu}, {"two-option beyond", 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Codes that answer a text pointer give null, those that answer a number give FAIL.
    EXPECT_EQ(plugin_->ElementName(c.index, c.element), 0u) << "code 35";
    EXPECT_EQ(plugin_->ElementValue(c.index, c.element), ffgl::kFail) << "code 36";
    EXPECT_EQ(plugin_->FileExtension(c.index, c.element), 0u) << "code 44";
    EXPECT_EQ(plugin_->ElementIndex(c.index, c.element), ffgl::kFail) << "code 48";
  }
}

TEST_F(PluginTest, NoParameterAcceptsFilesOrHasElementIndices) {
  for (uint32_t index = 0; index < 27; ++index) {
    SCOPED_TRACE("index " + std::to_string(index));
    EXPECT_EQ(plugin_->FileExtensionCount(index), 0u) << "code 43";
    EXPECT_EQ(plugin_->FileExtension(index, 0), 0u) << "code 44";
    EXPECT_EQ(plugin_->ElementIndexCount(index), 0u) << "code 47";
    EXPECT_EQ(plugin_->ElementIndex(index, 0), ffgl::kFail) << "code 48";
  }
}

// Code 50 copies the (empty) group: nothing is written, the rest of the buffer keeps
// what the host put there.
TEST_F(PluginTest, GroupCopiesNothing) {
  for (uint32_t index : {0u, 8u, 17u, 23u}) {
    SCOPED_TRACE("index " + std::to_string(index));
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    // The call is told of 16 bytes while the buffer has 32, so the comparison below catches writes
    // inside the stated size as well as past it. Not even a terminator may appear.
    EXPECT_EQ(plugin_->ParameterGroup(index, buffer, 16), ffgl::kSuccess);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
  }
}

TEST_F(PluginTest, GroupWithEmptyBufferFails) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // Index and pointer are valid here; the size of 0 alone makes the call fail.
  EXPECT_EQ(plugin_->ParameterGroup(0, buffer, 0), ffgl::kFail);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
}

TEST_F(PluginTest, GroupOfMissingIndexWritesNothing) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(plugin_->ParameterGroup(27, buffer, sizeof buffer), ffgl::kFail);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
}

// The very first calls a host makes, in a process where nothing else has happened yet:
// code 0 before anything else, then a parameter query before code 34.
TEST(EntryFirstCalls, DISABLED_InFreshProcess) {
  // The DISABLED_ prefix keeps this test out of ordinary runs. The check also stops it when
  // someone asks for disabled tests by hand, since earlier tests in that process would already
  // have called the plug-in.
  ASSERT_TRUE(noxtest::InFreshChild()) << "runs only in a child of FirstCallsOfAFreshProcess";
  std::string error;
  // Loads the library itself instead of using the PluginTest fixture, so the order of calls is the
  // one written here.
  std::shared_ptr<PluginLibrary> plugin = PluginLibrary::Load(noxtest::PluginPath(), &error);
  ASSERT_TRUE(plugin) << error;
  ExpectBasicInfoBlock(plugin->Info());
  EXPECT_EQ(plugin->ParameterCount(), 27u) << "code 4 before code 34";
  EXPECT_STREQ(PluginLibrary::AsText(plugin->ParameterName(8)), "Mix");
  EXPECT_EQ(plugin->Initialise(), ffgl::kSuccess) << "code 34 after the prototype exists";
  EXPECT_EQ(plugin->DeInitialise(), ffgl::kSuccess);
}

TEST(EntryFirstCalls, FirstCallsOfAFreshProcess) {
  // The name must match the test above exactly; rename both together.
  const noxtest::ChildResult child =
      noxtest::RunTestInFreshProcess("EntryFirstCalls.DISABLED_InFreshProcess");
  EXPECT_TRUE(child.Succeeded()) << child.Describe();
  // A filter that matches no test can also end in success, so the exit state alone proves little.
  // The output must say that one test really ran and passed.
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.Describe();
}

}  // namespace
