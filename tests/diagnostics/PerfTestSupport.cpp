/*
 * Swaps process-wide state for the length of a test and puts it back: constructors install the
 * log's environment, redirect descriptor 2 or change a process variable, and destructors undo it,
 * so nested objects of one kind must end in reverse order. A test drives the fake by writing its
 * fields, which the log then reads through the environment interface. Scratch folders supply real
 * files, and the stderr capture keeps its own file in one.
 */
#include "PerfTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace diagtest {

std::optional<std::string> FakePerfEnvironment::Variable(const char* name) const {
  if (!name) return std::nullopt;
  auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

std::string FakePerfEnvironment::DocumentsFolder() const {
  // Counted even though the method is const, so a test can tell how often the folder was asked
  // for.
  ++documentsLookups;
  return documents;
}

ScopedFakeEnvironment::ScopedFakeEnvironment() {
  ResetPerfLogProcessState();
  SetPerfEnvironment(&env);
}

ScopedFakeEnvironment::~ScopedFakeEnvironment() {
  // env is a member and dies right after this body, so the log must stop pointing at it here.
  SetPerfEnvironment(nullptr);
  ResetPerfLogProcessState();
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nox_diag_XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
  // copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data())) path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
  // Empty when mkdtemp failed; there is then nothing to remove.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::MakeFolder(const std::string& relative) const {
  const std::string full = path_ + "/" + relative;
  std::error_code ignored;
  std::filesystem::create_directories(full, ignored);
  return full;
}

std::string ScratchFolder::MakeFile(const std::string& relative) const {
  const std::string full = path_ + "/" + relative;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ignored);
  // The temporary stream closes at the end of the statement, so the file is on disk on return; an
  // existing file is truncated.
  std::ofstream(full, std::ios::binary).flush();
  return full;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

CapturedStandardError::CapturedStandardError() : path_(folder_.path() + "/stderr.txt") {
  std::fflush(stderr);
  std::FILE* file = std::fopen(path_.c_str(), "wb");
  if (!file) return;
  // The duplicate keeps the original stream reachable; descriptor 2 holds its own reference to the
  // file, which may therefore be closed below.
  saved_ = dup(STDERR_FILENO);
  if (saved_ >= 0) dup2(fileno(file), STDERR_FILENO);
  std::fclose(file);
}

CapturedStandardError::~CapturedStandardError() {
  if (saved_ < 0) return;
  // Flushed before the switch back, or buffered text would come out on the restored stream.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

std::string CapturedStandardError::Text() const {
  std::fflush(stderr);
  return ReadFile(path_).value_or("");
}

ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
  // Copied before the change, because setenv and unsetenv may invalidate the pointer getenv
  // returned.
  if (const char* old = std::getenv(name)) previous_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedVariable::~ScopedVariable() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace diagtest
