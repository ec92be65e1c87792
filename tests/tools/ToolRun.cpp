/*
 * Runs a program as a child process, feeds its standard input, collects both output streams and
 * records how it ended. RunProgram does this work, and RunTool only fills in the path of the tool.
 * The remaining functions prepare and inspect what such runs need or leave behind: temporary
 * folders, file contents, folder listings and numbers in names or output lines. Most problems are
 * reported through plain results such as an empty string, an empty list or -1, so callers have to
 * check those values.
 */
#include "ToolRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace noxtools {

// Leaves out standard output, which may hold raw frames, and gives the error stream in full for
// test messages.
std::string ToolResult::Describe() const {
  std::ostringstream s;
  if (!started) return "the program did not start";
  if (exited) {
    s << "exit code " << exitCode;
  } else {
    s << "killed by signal " << signal;
  }
  s << "; stderr: " << err;
  return s.str();
}

std::string ToolPath() { return NOX_RENDER_PATH; }
std::string TesselPluginPath() { return NOX_PLUGIN_PATH; }
std::string ProbePluginPath() { return NOX_PROBE_PLUGIN_PATH; }

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdinData, const std::string& workDir,
                      const std::vector<std::string>& env, int timeoutSeconds) {
  ToolResult result;
  int inPipe[2], outPipe[2], errPipe[2];
  // When a pipe or the fork fails, the result goes back with started still false.
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // A group of its own, so that a run past its time is killed with everything it
    // started (xvfb-run's display and the program under it), not just the first process.
    setpgid(0, 0);
    dup2(inPipe[0], STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    // The copies made by dup2 remain. If the child kept the write end of its own input pipe, it
    // would never see the end of its input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    // Runs before execv, so a relative program path is looked up from workDir. _exit leaves
    // without running the exit handlers or flushing the buffers copied from the test program.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    for (const std::string& e : env) {
      // Splits at the first equals sign, so "A=b=c" sets A to "b=c".
      const size_t eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. The caller then sees started as true with exit code 127.
    _exit(127);
  }
  result.started = true;
  // The parent gives up the child's ends. With its own copy of a write end open, reading would
  // never reach the end of the stream.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A child may exit without reading all its input. Writing then fails with an error instead of
  // ending the test program. The setting stays in force for the whole process.
  signal(SIGPIPE, SIG_IGN);
  int inFd = inPipe[1];
  size_t written = 0;
  if (stdinData.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write into a full pipe could wait forever while the child itself waits for its
    // output to be read.
    fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int outFd = outPipe[0], errFd = errPipe[0];
  char buffer[65536];
  // Serves all three pipes in turn until both output streams have ended.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    // Wakes at least once a second, so the deadline is also checked while the child is silent.
    const int ready = poll(fds, nfds_t(n), 1000);
    if (std::chrono::steady_clock::now() > deadline) {
      // The negative number addresses the whole process group that the child set up.
      kill(-pid, SIGKILL);
      break;
    }
    if (ready <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = write(inFd, stdinData.data() + written, stdinData.size() - written);
        if (w > 0) written += size_t(w);
        // Closes the input after the last byte, so the child sees its end, or after a real error.
        // EAGAIN only means that the pipe is full for now.
        if ((w < 0 && errno != EAGAIN) || written == stdinData.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == outFd ? result.out : result.err;
      if (r > 0) {
        sink.append(buffer, size_t(r));
      } else if (r == 0 || errno != EINTR) {
        close(fds[i].fd);
        if (fds[i].fd == outFd)
          outFd = -1;
        else
          errFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  int status = 0;
  // Collects the child, so no zombie stays behind. After a timeout the status shows the kill
  // signal, and exited remains false.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ToolResult RunTool(const std::vector<std::string>& args, const std::string& stdinData,
                   const std::string& workDir, const std::vector<std::string>& env) {
  return RunProgram(ToolPath(), args, stdinData, workDir, env);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/nox-render-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer. If it
  // fails, path_ stays empty and the destructor removes nothing.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

namespace {
void RemoveTree(const std::string& path) {
  // lstat does not follow links, so a link to a folder is itself deleted and its target is left
  // alone.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // rmdir accepts only an empty folder, so the contents go first.
    for (const std::string& name : ListFolder(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}
}  // namespace

TempDir::~TempDir() {
  if (!path_.empty()) RemoveTree(path_);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

long long NumberBetween(const std::string& name, const std::string& prefix,
                        const std::string& suffix) {
  // The name must be longer than both parts together, which demands at least one digit and keeps
  // prefix and suffix from overlapping. "frame_0007.png" with "frame_" and ".png" gives 7.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  const std::string digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  // Eighteen digits always fit into long long. Longer numbers return -1, because std::stoll could
  // throw on them.
  return digits.size() > 18 ? -1 : std::stoll(digits);
}

long long RecordedFrames(const std::string& output, const std::string& path) {
  // Without <regex>: GCC 12 warns inside its regex automaton under the sanitizers' flags.
  const std::string head = "recorded ";
  // A line for another path does not end the search, which goes on behind the start of that match.
  for (size_t at = output.find(head); at != std::string::npos; at = output.find(head, at + 1)) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
    for (const char* unit : {" frames to ", " frame to "}) {
      // The path has to end the line, so a longer path that only begins the same way does not
      // match.
      const long long n = NumberBetween(line, head, unit + path);
      if (n >= 0) return n;
    }
  }
  return -1;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir gives no fixed order, and tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace noxtools
