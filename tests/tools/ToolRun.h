// Running nox-render as a user does: a separate process with arguments, optional
// bytes on its standard input, and both output streams captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace noxtools {

struct ToolResult {
  bool started = false;
  bool exited = false;
  int exitCode = -1;
  int signal = 0;
  std::string out;  // standard output (raw frames with --raw-out)
  std::string err;  // standard error

  std::string Describe() const;
};

// Runs the executable with the arguments (argv[0] is added) in `workDir` (empty:
// the current folder). `stdinData` is written to its standard input, which is then
// closed. A child still running after `timeoutSeconds` is killed; the limit only
// guards against a hang and is never part of what a test checks.
// `env` entries "NAME=value" are set in the child, "NAME" alone is removed from it.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdinData = std::string(),
                      const std::string& workDir = std::string(),
                      const std::vector<std::string>& env = {}, int timeoutSeconds = 900);

// nox-render and the plug-ins the tests drive it with.
std::string ToolPath();
std::string TesselPluginPath();
std::string ProbePluginPath();

ToolResult RunTool(const std::vector<std::string>& args,
                   const std::string& stdinData = std::string(),
                   const std::string& workDir = std::string(),
                   const std::vector<std::string>& env = {});

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names inside a folder (no "." or ".."), sorted.
std::vector<std::string> ListFolder(const std::string& folder);

// The number N of the first "recorded N frame(s) to PATH" line in a tool's output, or -1.
long long RecordedFrames(const std::string& output, const std::string& path);
// The number N of a name "PREFIX" N "SUFFIX" made of digits in between, or -1.
long long NumberBetween(const std::string& name, const std::string& prefix,
                        const std::string& suffix);

}  // namespace noxtools
