/*
 * Guards the life of one output file from the first check to its final name. CheckOutputFile
 * belongs before any writing; the caller then writes to the name from WorkingPathFor, marks that
 * file with MarkWorkingFile, and hands it to CommitOutputFile, which checks the target again and
 * renames. IsOurOutput is the shared test of what may be replaced, and it reads a marker from the
 * file's content according to its kind.
 */
#include "OutputFile.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OutputGuard.h"
#include "Png.h"
#include "Preset.h"
#include "ToolError.h"
#include "VideoWriter.h"

namespace noxrender {
namespace {

const char* KindText(OutputKind kind) {
  switch (kind) {
    case OutputKind::kVideo:
      return "video";
    case OutputKind::kPicture:
      return "picture";
    case OutputKind::kPreset:
      return "preset";
  }
  return "file";
}

}  // namespace

bool IsOurOutput(const std::string& path, OutputKind kind) {
  struct stat st {};
  // A symbolic link is not a regular file to lstat, so it never counts as our output, whatever it
  // points to.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  switch (kind) {
    case OutputKind::kVideo:
      return VideoHasRenderMarker(path);
    case OutputKind::kPicture:
      return PngHasRenderMarker(path);
    case OutputKind::kPreset:
      return PresetHasRenderMarker(path);
  }
  return false;
}

void CheckOutputFile(const std::vector<std::string>& inputs, const std::string& path,
                     OutputKind kind, const std::string& tool, const std::string& option) {
  // This must come before the marker test: an earlier output that is now used as input carries our
  // marker and would pass as replaceable.
  CheckOutputSparesInput(inputs, path, tool, option);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    throw UsageError("output " + path + " is a folder, not a " + KindText(kind) + " file");
  }
  if (!IsOurOutput(path, kind)) {
    throw UsageError("output " + path + " exists and is not " + tool + " output; " + tool +
                     " replaces only its own earlier " + KindText(kind) +
                     " files, so choose another name or move the file away");
  }
}

std::string WorkingPathFor(const std::string& path, const std::string& extension) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // With process 4321, "out/clip.mov" and ".mov" give "out/.clip.mov.partial-4321.mov".
  return folder + "." + name + ".partial-" + std::to_string(::getpid()) + extension;
}

ToolError InUsersWords(const ToolError& error, const std::string& working,
                       const std::string& path) {
  std::string message = error.what();
  // An empty search text would match at every position, so it is left out. After a replacement the
  // search resumes behind the inserted path, so text just put in is not replaced again.
  if (!working.empty()) {
    for (size_t at = message.find(working); at != std::string::npos;
         at = message.find(working, at + path.size())) {
      message.replace(at, working.size(), path);
    }
  }
  return ToolError(message, error.exitCode());
}

void MarkWorkingFile(const std::string& working) {
  // Best effort: a file system without user attributes only makes a leftover one
  // that a later run names instead of removing.
  static const char kValue[] = "partial";
  ::setxattr(working.c_str(), kWorkingMarkerAttribute, kValue, sizeof kValue - 1, 0);
}

std::string FreeOutputName(const std::string& path, OutputKind kind) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || IsOurOutput(path, kind)) return path;
  const size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // The dot must start an extension: one in a folder name, as in "a.b/clip", or one that leads a
  // hidden name does not count, and the number then goes at the end.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1)) {
    dot = path.size();
  }
  for (int n = 2;; ++n) {
    // Only existence counts here: "clip-2.mov" is passed over even if it is our own output, and
    // "clip-3.mov" is tried next.
    const std::string other = path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
    if (::lstat(other.c_str(), &st) != 0) return other;
  }
}

void CommitOutputFile(const std::string& working, const std::string& path, OutputKind kind) {
  struct stat st {};
  // The render may have taken long, so the target is tested again. The working mark comes off
  // before the rename, so that the file does not carry it under its final name.
  if (::lstat(path.c_str(), &st) == 0 && !IsOurOutput(path, kind)) {
    ::unlink(working.c_str());
    throw ToolError("output " + path + " appeared while it was being written and is not ours; " +
                    "it is kept and nothing was written");
  }
  ::removexattr(working.c_str(), kWorkingMarkerAttribute);
  if (::rename(working.c_str(), path.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno before the message is built.
    const int error = errno;
    ::unlink(working.c_str());
    throw ToolError("cannot write " + path + ": " + std::strerror(error));
  }
}

}  // namespace noxrender
