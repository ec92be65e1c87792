/*
 * Reads and writes parameter presets, plain text with one "NAME = VALUE" a line. ReadPreset loads
 * a file for ParsePreset; WritePreset goes the other way through FormatPreset, into a working file
 * that CommitOutputFile then takes over. The marker line that WritePreset puts at the end is how a
 * later save recognises a file it may replace.
 */
#include "Preset.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "OutputFile.h"
#include "ToolError.h"

namespace noxrender {
namespace {

std::string Trim(const std::string& s) {
  // The '\r' lets files with CRLF line ends, read in binary mode, parse like the rest.
  const size_t a = s.find_first_not_of(" \t\r");
  const size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

std::vector<ParameterSetting> ParsePreset(const std::string& text, const std::string& what) {
  std::vector<ParameterSetting> settings;
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in an error is the real line in the
  // file.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string trimmed = Trim(line);
    // '#' starts a comment only at the front of a line; after a value it belongs to the value.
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

// WritePreset puts the marker right behind the appendix, which must therefore be empty or end in a
// newline.
std::string FormatPreset(const std::string& title, const std::vector<ParameterSetting>& settings,
                         const std::string& appendix) {
  std::string text = "# " + title + "\n";
  for (const ParameterSetting& s : settings) text += s.name + " = " + s.value + "\n";
  return text + appendix;
}

bool PresetHasRenderMarker(const std::string& path) {
  // A preset is a few hundred bytes; anything large is not one of ours.
  constexpr std::streamsize kLargest = 64 * 1024;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text(size_t(kLargest) + 1, '\0');
  // Asks for one byte above the limit, so 65536 bytes are still searched and 65537 are refused.
  file.read(&text[0], kLargest + 1);
  if (file.gcount() > kLargest) return false;
  text.resize(size_t(file.gcount()));
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (Trim(line) == kPresetMarkerLine) return true;
  }
  return false;
}

void WritePreset(const std::string& path, const std::string& title,
                 const std::vector<ParameterSetting>& settings, const std::string& appendix) {
  const std::string working = WorkingPathFor(path);
  const std::string text = FormatPreset(title, settings, appendix) + kPresetMarkerLine + "\n";
  struct stat st {};
  // Tested before the working file is opened, so a refused save leaves nothing behind.
  if (::stat(path.c_str(), &st) == 0 && !PresetHasRenderMarker(path)) {
    throw ToolError("preset " + path + " exists and is not a preset we saved; choose another name",
                    kExitUsage);
  }
  FILE* file = std::fopen(working.c_str(), "wb");
  if (file == nullptr) throw ToolError("cannot write preset " + path + ": " + std::strerror(errno));
  MarkWorkingFile(working);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved now because fclose may change errno. fclose also flushes, so a full disk may show up
  // only there.
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    const int why = !written ? error : errno;
    ::unlink(working.c_str());
    throw ToolError("cannot write preset " + path + ": " + std::strerror(why ? why : EIO));
  }
  CommitOutputFile(working, path, OutputKind::kPreset);
}

}  // namespace noxrender
