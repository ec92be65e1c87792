/*
 * Runs code in a forked child, captures its standard output through a pipe and reports how it
 * ended. Both launchers flush, fork and point the child's standard output at the pipe; one then
 * calls a function in the copied process, the other executes the running binary again with a
 * filter for one test. The parent keeps the read end and hands it with the pid to Collect, which
 * closes the one and reaps the other.
 */
#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace noxtest {
namespace {

constexpr const char* kChildMarker = "NOX_FRESH_CHILD";

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Reads the child's output until it closes the pipe or the time runs out, then reaps it.
ChildResult Collect(pid_t pid, int readEnd, int timeoutSeconds) {
  ChildResult result;
  result.started = true;
  const double deadline = Now() + timeoutSeconds;
  char buffer[4096];
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fd{readEnd, POLLIN, 0};
    // The added millisecond keeps the wait above zero: with 0.0004 s left the product truncates to
    // 0, and poll would return at once and spin. A wait that runs out goes back to the deadline
    // check.
    const int ready = poll(&fd, 1, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = read(readEnd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file, which comes only once every copy of the write end is closed.
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(readEnd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

std::string ChildResult::Describe() const {
  std::string text;
  // The time limit is tested before the signal, since a child killed for running over also carries
  // SIGKILL in its status.
  if (!started) {
    text = "child not started";
  } else if (timedOut) {
    text = "child timed out";
  } else if (exited) {
    text = "child exited with " + std::to_string(exitCode);
  } else {
    text = "child killed by signal " + std::to_string(signal);
  }
  return text + "; output:\n" + output;
}

ChildResult RunInChild(const std::function<int()>& body, int timeoutSeconds) {
  int fds[2];
  if (pipe(fds) != 0) return ChildResult{};
  // Text still buffered here would be copied by fork and written a second time, into the pipe, by
  // the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return ChildResult{};
  }
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    int code = 125;
    try {
      code = body();
    } catch (...) {
      code = 124;
    }
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors inherited from the parent, and stdio
    // flushing too, hence the explicit flush.
    _exit(code);
  }
  // While the parent held this write end, Collect would never see end of file.
  close(fds[1]);
  return Collect(pid, fds[0], timeoutSeconds);
}

ChildResult RunTestInFreshProcess(const std::string& testName, int timeoutSeconds) {
  return RunTestInFreshProcess(testName, Environment{}, timeoutSeconds);
}

ChildResult RunTestInFreshProcess(const std::string& testName, const Environment& environment,
                                  int timeoutSeconds) {
  char self[4096];
  // readlink adds no terminator, so one byte is held back for it.
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return ChildResult{};
  self[len] = '\0';

  const std::string filter = "--gtest_filter=" + testName;
  int fds[2];
  if (pipe(fds) != 0) return ChildResult{};
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return ChildResult{};
  }
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    setenv(kChildMarker, "1", 1);
    for (const auto& variable : environment)
      setenv(variable.first.c_str(), variable.second.c_str(), 1);
    // The child runs exactly one test: no sharding, and no report file of the parent's.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    unsetenv("GTEST_OUTPUT");
    std::vector<char*> args = {self, const_cast<char*>(filter.c_str()),
                               const_cast<char*>("--gtest_also_run_disabled_tests"),
                               const_cast<char*>("--gtest_color=no"), nullptr};
    // execv returns only on failure; the message then reaches the parent through the pipe.
    execv(self, args.data());
    std::printf("cannot start %s\n", self);
    std::fflush(stdout);
    _exit(127);
  }
  close(fds[1]);
  return Collect(pid, fds[0], timeoutSeconds);
}

bool InFreshChild() { return std::getenv(kChildMarker) != nullptr; }

}  // namespace noxtest
