// The one way the reference host reports a failure: a message for the user and the
// exit code it ends with. Thrown anywhere below Run and turned into a single line
// "nox-render: ..." there.
#pragma once

#include <stdexcept>
#include <string>

namespace noxrender {

// Exit codes, the same for nox-render, its sweep and nox-live; ExitCodeHelp says
// which mistake ends with which.
enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitInterrupted = 130 };

// The table both tools print at the end of --help.
inline const char* ExitCodeHelp() {
  return "Exit status:\n"
         "  0    done (a truncated or damaged clip too: rendered as far as it decodes,\n"
         "       with a warning that says how far)\n"
         "  1    the work failed: an input could not be read or decoded, the plug-in or\n"
         "       OpenGL failed, an output could not be written\n"
         "  2    the command line or what it names is wrong: an unknown option or a bad\n"
         "       value, a parameter or option the plug-in does not have, a preset that is\n"
         "       not one, an input or plug-in that does not exist, an output refused to\n"
         "       keep a file (an input by any name, a file or folder that is not ours)\n"
         "  130  interrupted (Ctrl-C, SIGTERM or SIGHUP)\n";
}

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, int exitCode = kExitFailure)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// A mistake on the command line (exit code 2).
inline ToolError UsageError(const std::string& message) { return ToolError(message, kExitUsage); }

}  // namespace noxrender
