// One output file (a video, a picture, a preset) written so that nothing the user
// keeps is ever lost: an input or a file that is not earlier output of ours is
// refused before anything is written, the file is written under a hidden working
// name beside its final one, and only a finished file is renamed into place.
#pragma once

#include <string>
#include <vector>

#include "ToolError.h"

namespace noxrender {

// What a file holds decides where its marker is read from.
enum class OutputKind { kVideo, kPicture, kPreset };

// Throws ToolError when `path` is an input, contains one or lies inside one (exit
// code 2, as a wrong command line), is a folder, or exists without our marker (1). `tool`
// ("nox-live") and `option`
// ("--record") name what the user gave, so the message says what to change.
void CheckOutputFile(const std::vector<std::string>& inputs, const std::string& path,
                     OutputKind kind, const std::string& tool, const std::string& option);

// The hidden name a file is written under before it is renamed into place:
// ".NAME.partial-PID" and `extension` in the same folder, so the rename never crosses
// file systems. The name is also how a later run finds what a killed one left.
std::string WorkingPathFor(const std::string& path, const std::string& extension = "");

// A failure while writing under a working name, told with the name the user gave:
// every `working` in the message becomes `path` (a working folder's files become the
// output folder's), so no error line names a hidden file the user never asked for.
ToolError InUsersWords(const ToolError& error, const std::string& working, const std::string& path);

// The extended attribute that marks a working file as ours while it is written.
constexpr const char* kWorkingMarkerAttribute = "user.nox-render";

// Marks a working file as ours, so that a later run may remove it when the process
// that wrote it is gone (a file cut off mid-write may hold no marker of its own).
void MarkWorkingFile(const std::string& working);

// Moves a finished working file to `path`. A file that appeared at `path` meanwhile
// and is not ours is kept: the working file is removed and ToolError thrown.
void CommitOutputFile(const std::string& working, const std::string& path, OutputKind kind);

// `path` when nothing is there or it is earlier output of ours of this kind, else the
// first "NAME-2.EXT", "NAME-3.EXT", ... beside it that is free.
std::string FreeOutputName(const std::string& path, OutputKind kind);

// True when the existing regular file `path` is earlier output of ours of this kind.
bool IsOurOutput(const std::string& path, OutputKind kind);

}  // namespace noxrender
