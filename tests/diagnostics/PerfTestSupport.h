// Stand-ins for the clocks, the environment and the file system of the performance
// log, and a scratch folder tree, so its timing can be driven without waiting.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "diagnostics/PerfEnvironment.h"
#include "diagnostics/PerfLog.h"

namespace diagtest {

class FakePerfEnvironment : public PerfEnvironment {
 public:
  double MonotonicSeconds() const override { return now; }
  int64_t WallClockNanoseconds() const override { return wallNanoseconds; }
  std::optional<std::string> Variable(const char* name) const override;
  std::string DocumentsFolder() const override;
  // File existence is the real one: tests build real folders and marker files.

  double now = 1000.0;
  int64_t wallNanoseconds = 1700000000LL * 1000000000LL;
  std::map<std::string, std::string> variables;
  std::string documents;
  mutable int documentsLookups = 0;
};

// Installs a fake environment over fresh process-wide log state for the life of the
// object, then puts the platform's environment back and forgets the state again.
class ScopedFakeEnvironment {
 public:
  ScopedFakeEnvironment();
  ~ScopedFakeEnvironment();
  ScopedFakeEnvironment(const ScopedFakeEnvironment&) = delete;
  ScopedFakeEnvironment& operator=(const ScopedFakeEnvironment&) = delete;

  FakePerfEnvironment env;
};

// A fresh folder below the system's temporary folder, removed with all its contents.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // Creates the folder (and its parents) below the scratch folder; answers its path.
  std::string MakeFolder(const std::string& relative) const;
  // Creates an empty file at a path below the scratch folder; answers its path.
  std::string MakeFile(const std::string& relative) const;

 private:
  std::string path_;
};

// Sets a process environment variable (children inherit it), or removes it when `value`
// is null, for the life of the object; then puts back what was there before.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// The whole content of a file; nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Redirects the process's standard error stream (descriptor 2) into a file for the life
// of the object; Text() answers what was written so far.
class CapturedStandardError {
 public:
  CapturedStandardError();
  ~CapturedStandardError();
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  bool ok() const { return saved_ >= 0; }
  std::string Text() const;

 private:
  ScratchFolder folder_;
  std::string path_;
  int saved_ = -1;
};

}  // namespace diagtest
