// The Windows side of the platform layer, called directly: text conversion, file status
// with wide paths, the documents folder from shell32, the log folder candidates and the
// current-context key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <shlobj.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestContext.h"
#include "base/gl/LogDiagnostic.h"
#include "diagnostics/PerfLog.h"
#include "platform/DocumentsFolder.h"
#include "platform/FileStatus.h"
#include "platform/GLContextHandle.h"
#include "platform/TextConversion.h"

namespace {

// Converts in two calls, the first only to learn the number of bytes. The length is passed
// explicitly, so no terminator ends up in the text. Empty input is handled first, because the
// Windows function treats a length of zero as an error.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), bytes,
                      nullptr, nullptr);
  return text;
}

// The label becomes part of the test's name, so it has to be unique and made of letters and
// digits.
struct ConversionCase {
  const char* label;
  std::string utf8;
  std::wstring wide;
};

class Utf8ToWideCases : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Utf8ToWideCases, ConvertsAsExpected) {
  EXPECT_EQ(platform::Utf8ToWide(GetParam().utf8), GetParam().wide);
}

// The literal "Gr...\x9F" is split before the "e" because e is a hexadecimal digit and would
// otherwise be read as part of the escape. In the Surrogates case one character of four UTF-8
// bytes becomes two wide units, D83C and DFA5.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToWideCases,
    ::testing::Values(ConversionCase{"Empty", "", L""},
                      ConversionCase{"Ascii", "C:\\Users\\vj\\perf_on", L"C:\\Users\\vj\\perf_on"},
                      ConversionCase{"TwoByte",
                                     "Gr\xC3\xBC\xC3\x9F"
                                     "e",
                                     L"Gr\u00FC\u00DFe"},
                      ConversionCase{"ThreeByte", "\xE2\x82\xAC", L"\u20AC"},
                      ConversionCase{"Surrogates", "\xF0\x9F\x8E\xA5", L"\U0001F3A5"},
                      ConversionCase{"EmbeddedSeparator", "a\\b", L"a\\b"}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.label; });

TEST(Utf8ToWide, InvalidUtf8IsReadInTheAnsiCodePage) {
  // "été" in Windows-1252: not UTF-8, so every byte becomes one character of the ANSI
  // code page instead of the conversion failing.
  const std::string ansi = "\xE9t\xE9";
  const std::wstring wide = platform::Utf8ToWide(ansi);
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[1], L't');
  wchar_t expected[4] = {};
  // The expected text comes from the system's own ANSI conversion, so the test is not tied to the
  // code page of one machine.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi.data(), 3, expected, 3), 3);
  EXPECT_EQ(wide, std::wstring(expected, 3));
}

// Creates a folder and remembers each file made through Touch. The destructor deletes those files
// before the folder, because RemoveDirectoryW works only on an empty one; a file created in
// another way would keep the folder in place.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& leaf) {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH, base);
    // GetTempPathW ends its result with a backslash and returns the length without the terminator,
    // so the leaf can follow directly.
    path_ = std::wstring(base, length) + leaf;
    // The result is not checked, so a folder that an earlier run left behind is simply used again.
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(path_.c_str());
  }
  std::wstring Touch(const std::wstring& name) {
    const std::wstring file = path_ + L"\\" + name;
    // Makes an empty file, or empties an existing one. The handle is closed at once, since only
    // the file's presence matters.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    files_.push_back(file);
    return file;
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  std::vector<std::wstring> files_;
};

TEST(PathExists, FollowsWidePathsBeyondTheAnsiCodePage) {
  TempFolder folder(L"nox \u00E9\u20AC\U0001F3A5");
  const std::string utf8Folder = Narrow(folder.path());
  ASSERT_FALSE(utf8Folder.empty());
  EXPECT_TRUE(platform::PathExists(utf8Folder)) << "a folder counts as existing";
  // Checked before and after Touch, so the later success can come only from the new file and not
  // from a path that always counts as existing.
  EXPECT_FALSE(platform::PathExists(utf8Folder + "\\perf_on"));
  folder.Touch(L"perf_on");
  EXPECT_TRUE(platform::PathExists(utf8Folder + "\\perf_on"));
  EXPECT_FALSE(platform::PathExists(""));
}

TEST(DocumentsFolder, IsTheShellsPersonalFolder) {
  wchar_t path[MAX_PATH] = {};
  // Asks the shell directly, which gives the test a reference independent of the platform layer.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  const std::string documents = platform::UserDocumentsFolder();
  EXPECT_EQ(documents, Narrow(path));
  EXPECT_FALSE(documents.empty());
  EXPECT_NE(documents.back(), '\\') << "no trailing separator";
  EXPECT_TRUE(platform::PathExists(documents));
}

TEST(LogFolderCandidates, DocumentsFirstThenTheUserVariablesWithBackslashes) {
  EXPECT_EQ(platform::kPathSeparator, '\\');
  const std::vector<std::string> candidates = LogFolderCandidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), platform::UserDocumentsFolder() + "\\NoxFX\\");
  for (const std::string& candidate : candidates) {
    EXPECT_EQ(candidate.find('/'), std::string::npos) << candidate;
    // Stops the test for a shorter text, where size() - 7 would wrap around and substr would
    // throw. Seven is the length of the folder name with both its backslashes.
    ASSERT_GE(candidate.size(), 7u);
    EXPECT_EQ(candidate.substr(candidate.size() - 7), "\\NoxFX\\") << candidate;
  }
  // Rebuilds the expected list from the environment of this process. A variable that is not set
  // adds no entry, so the number of candidates differs between machines, but their order is fixed.
  std::vector<std::string> fromVariables;
  for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
    if (const char* value = std::getenv(name))
      fromVariables.push_back(std::string(value) + "\\Documents\\NoxFX\\");
  }
  // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
  // count.
  ASSERT_EQ(candidates.size(), 1 + fromVariables.size());
  for (size_t i = 0; i < fromVariables.size(); ++i) EXPECT_EQ(candidates[1 + i], fromVariables[i]);
}

// OutputDebugStringA reaches a debugger as a DBG_PRINTEXCEPTION_C exception, which a
// vectored handler in the same process sees first.
std::string gDebugText;

LONG CALLBACK CollectDebugText(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  // Other exceptions are handed on to the next handler, so real faults keep their usual treatment.
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  // For this exception the first parameter is the length of the text and the second is its address
  // in this process.
  const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  if (text) gDebugText += text;
  // Marks the exception as handled, and the program goes on behind the debug output call.
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(LogDiagnostic, GoesToTheDebugOutputAndToStandardOutput) {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring capture = std::wstring(folder) + L"nox_stdout.txt";

  // Sends out text that is already buffered, which would otherwise land in the capture file.
  std::fflush(stdout);
  // Keeps a second descriptor for the real standard output, needed to restore it afterwards. The
  // capture file is opened in binary mode so that a newline stays a single byte.
  const int saved = _dup(_fileno(stdout));
  const int file =
      _wopen(capture.c_str(), _O_CREAT | _O_TRUNC | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
  ASSERT_GE(file, 0);
  ASSERT_EQ(_dup2(file, _fileno(stdout)), 0);
  gDebugText.clear();
  // The 1 puts the handler at the front of the list. It is installed only around the one call, so
  // debug text from elsewhere stays out of the result.
  void* handler = AddVectoredExceptionHandler(1, CollectDebugText);
  LogDiagnostic("Fragment Shader error: 0:3(1): syntax error\n");
  RemoveVectoredExceptionHandler(handler);
  // Must come before the restore, or the buffered message would go to the real standard output and
  // the file would stay empty.
  std::fflush(stdout);
  _dup2(saved, _fileno(stdout));
  _close(saved);

  std::string written(256, '\0');
  // The descriptor shares its position with the redirected output and stands behind the written
  // text, so it has to go back to the start before reading.
  _lseek(file, 0, SEEK_SET);
  const int length = _read(file, written.data(), static_cast<unsigned>(written.size()));
  _close(file);
  DeleteFileW(capture.c_str());
  // A failed read returns -1 and is treated as empty text, which then fails the comparison.
  written.resize(length > 0 ? static_cast<size_t>(length) : 0);

  // LogDiagnostic adds a newline of its own, so a message that already ends with one comes out
  // with two, on both paths.
  const std::string expected = "Fragment Shader error: 0:3(1): syntax error\n\n";
  EXPECT_EQ(written, expected);
  EXPECT_EQ(gDebugText, expected);
}

TEST(CurrentGLContext, IsWglsCurrentContext) {
  std::string error;
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  ASSERT_NE(wglGetCurrentContext(), nullptr);
  std::printf("WGL context: %s\n", hostkit::GLContext::DescribeCurrent().c_str());
  EXPECT_EQ(platform::CurrentGLContext(), reinterpret_cast<void*>(wglGetCurrentContext()));

  // A second context shows that the key follows the switch and is not the value of the first call.
  std::unique_ptr<hostkit::GLContext> other = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(other->MakeCurrent(&error)) << error;
  EXPECT_EQ(platform::CurrentGLContext(), other->NativeHandle());
  EXPECT_NE(platform::CurrentGLContext(), noxtest::SharedContext()->NativeHandle());

  // With no context current the key has to be null, not the handle of the last one.
  ASSERT_TRUE(hostkit::GLContext::ReleaseCurrent(&error)) << error;
  EXPECT_EQ(platform::CurrentGLContext(), nullptr);
  other.reset();
  // Makes the shared context current again, so the tests that follow do not start without one.
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
}

}  // namespace
