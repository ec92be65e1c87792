// Parameter sets as small text files, shared by nox-live (which saves them) and
// nox-render --preset (which reads them):
//   # Nox Tessel preset
//   Size = 0.6
//   Material = Sparks
// One NAME = VALUE a line, by name or display name, option values by label; blank
// lines and lines starting with "#" are skipped.
#pragma once

#include <string>
#include <vector>

#include "Options.h"

namespace noxrender {

// A leading UTF-8 byte-order mark is skipped. Throws ToolError (exit code 2) naming
// the file, and the line for anything that is not a setting; a folder, an empty file
// and one that is not UTF-8 text are refused as a whole.
std::vector<ParameterSetting> ReadPreset(const std::string& path);
std::vector<ParameterSetting> ParsePreset(const std::string& text, const std::string& what);

// The comment line every preset we write ends with: how a later save knows the file
// is one of ours and may be replaced (a name proves nothing).
constexpr const char* kPresetMarkerLine = "# Software: nox-render";
bool PresetHasRenderMarker(const std::string& path);

// `appendix`: lines for another reader (nox-live's MIDI map), written after the
// settings; each starts with "#", so that readers of settings only skip them.
std::string FormatPreset(const std::string& title, const std::vector<ParameterSetting>& settings,
                         const std::string& appendix = std::string());
// Written under a hidden name and renamed, so a failed save keeps the old file; an
// existing file is replaced only when it carries our marker line (ToolError if not).
void WritePreset(const std::string& path, const std::string& title,
                 const std::vector<ParameterSetting>& settings,
                 const std::string& appendix = std::string());

}  // namespace noxrender
