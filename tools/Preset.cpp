#include "Preset.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ToolError.h"

namespace noxrender {
namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  const size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

std::vector<ParameterSetting> ParsePreset(const std::string& text, const std::string& what) {
  std::vector<ParameterSetting> settings;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const size_t eq = trimmed.find('=');
    ParameterSetting s;
    if (eq != std::string::npos) s = {Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
    if (eq == std::string::npos || s.name.empty()) {
      throw ToolError("bad preset " + what + " line " + std::to_string(number) + " \"" + trimmed +
                          "\": expected NAME = VALUE",
                      kExitUsage);
    }
    settings.push_back(s);
  }
  return settings;
}

std::vector<ParameterSetting> ReadPreset(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ToolError("cannot open preset " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw ToolError("cannot read preset " + path);
  return ParsePreset(text.str(), path);
}

std::string FormatPreset(const std::string& title, const std::vector<ParameterSetting>& settings) {
  std::string text = "# " + title + "\n";
  for (const ParameterSetting& s : settings) text += s.name + " = " + s.value + "\n";
  return text;
}

void WritePreset(const std::string& path, const std::string& title,
                 const std::vector<ParameterSetting>& settings) {
  const size_t slash = path.find_last_of('/');
  const std::string working = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." +
                              (slash == std::string::npos ? path : path.substr(slash + 1)) +
                              ".partial-" + std::to_string(::getpid());
  const std::string text = FormatPreset(title, settings);
  FILE* file = std::fopen(working.c_str(), "wb");
  if (file == nullptr) throw ToolError("cannot write preset " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || ::rename(working.c_str(), path.c_str()) != 0) {
    const int why = !written ? error : errno;
    ::unlink(working.c_str());
    throw ToolError("cannot write preset " + path + ": " + std::strerror(why ? why : EIO));
  }
}

}  // namespace noxrender
