// Running code in a separate process, for behaviour that is process-wide and
// remembered (loader state, first-call answers) or that might bring the process down.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace noxtest {

struct ChildResult {
  bool started = false;  // fork (and exec) worked
  bool exited = false;   // ended normally; exitCode is valid
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed after the time limit
  std::string output;     // everything it wrote to standard output

  bool Succeeded() const { return exited && exitCode == 0; }
  std::string Describe() const;
};

// Forks and runs `body` in the child; its answer becomes the exit code. The child
// shares the parent's memory image, so anything GL-related must not have been set up
// by the parent (GL drivers' threads do not survive a fork): for that use
// RunTestInFreshProcess. A child still running after `timeoutSeconds` is killed.
ChildResult RunInChild(const std::function<int()>& body, int timeoutSeconds = 120);

// Starts this test program again in a new process running only the named test
// ("Suite.Name"; disabled tests are allowed, which is how child-only bodies are kept
// out of the normal run). The child sees InFreshChild() == true.
ChildResult RunTestInFreshProcess(const std::string& testName, int timeoutSeconds = 300);
// The same, with these variables set (name, value) in the child's environment before
// it starts: for settings a driver reads once, when the process first opens it.
using Environment = std::vector<std::pair<std::string, std::string>>;
ChildResult RunTestInFreshProcess(const std::string& testName, const Environment& environment,
                                  int timeoutSeconds = 300);
bool InFreshChild();

}  // namespace noxtest
