/*
 * Puts a recording, a screenshot or a preset on disk, with CheckLiveOutput run before any of them
 * is written. A screenshot goes to a working path and is then committed, while recordings and
 * presets are handed to their own writers. A take passes each frame to the video writer and then
 * to the sound, if it has one. Finish has to come last, as it ends the sound before it closes the
 * video.
 */
#include "LiveOutputs.h"

#include <unistd.h>

#include "Png.h"
#include "Preset.h"
#include "ToolError.h"

namespace noxlive {
namespace {

noxrender::VideoFormat RecordingFormat(const std::string& path) {
  const noxrender::VideoFormat format = noxrender::VideoFormatFor(path);
  if (format == noxrender::VideoFormat::kNone) {
    throw noxrender::UsageError("cannot record to " + path + ": give a .mov, .mp4 or .webm file");
  }
  return format;
}

// The recording's path once the guard let it through: checked before the writer
// creates anything.
const std::string& GuardedRecording(const std::vector<std::string>& inputs,
                                    const std::string& path) {
  CheckLiveOutput(inputs, path, noxrender::OutputKind::kVideo, "--record");
  return path;
}

}  // namespace

void CheckLiveOutput(const std::vector<std::string>& inputs, const std::string& path,
                     noxrender::OutputKind kind, const std::string& option) {
  // Called for its throw alone: a path without a known video format is refused before the guard
  // looks at it.
  if (kind == noxrender::OutputKind::kVideo) RecordingFormat(path);
  noxrender::CheckOutputFile(inputs, path, kind, "nox-live", option);
}

void SaveScreenshot(const std::vector<std::string>& inputs, const std::string& path,
                    const noxrender::Image& shot) {
  CheckLiveOutput(inputs, path, noxrender::OutputKind::kPicture, "--screenshot");
  const std::string working = noxrender::WorkingPathFor(path, ".png");
  // A failed write removes the working file before the error goes on, so no partial picture stays
  // behind.
  try {
    noxrender::WritePng(working, shot, false);
  } catch (const noxrender::ToolError& e) {
    ::unlink(working.c_str());
    throw noxrender::InUsersWords(e, working, path);
  } catch (...) {
    ::unlink(working.c_str());
    throw;
  }
  noxrender::MarkWorkingFile(working);
  noxrender::CommitOutputFile(working, path, noxrender::OutputKind::kPicture);
}

void SavePreset(const std::vector<std::string>& inputs, const std::string& path,
                const std::string& title, const std::vector<noxrender::ParameterSetting>& settings,
                const std::string& appendix) {
  CheckLiveOutput(inputs, path, noxrender::OutputKind::kPreset, "--save-preset");
  noxrender::WritePreset(path, title, settings, appendix);
}

Take::Take(const std::vector<std::string>& inputs, const std::string& path,
           const noxrender::VideoSettings& settings)
    : writer_(GuardedRecording(inputs, path), RecordingFormat(path), settings) {
  // The sound keeps a pointer to writer_, which is declared before sound_ and so is destroyed
  // after it.
  if (writer_.copiesAudio()) sound_ = std::make_unique<TakeSound>(&writer_);
}

Take::~Take() = default;

void Take::Write(const noxrender::Image& straight, int64_t timestamp,
                 noxrender::VideoSource* source, double clip, double duration) {
  writer_.Write(straight, timestamp);
  // Counted after the write, so a frame whose write throws is left out.
  ++frames_;
  // The sound works in seconds: a timestamp of 1500 becomes 1.5.
  if (sound_) sound_->Frame(source, clip, double(timestamp) / 1000.0, duration);
}

void Take::EndStretch(noxrender::VideoSource* source) {
  if (sound_) sound_->EndStretch(source);
}

void Take::Finish(noxrender::VideoSource* source) {
  // The last stretch may still have packets waiting, and they must reach the writer before its
  // Finish.
  EndStretch(source);
  writer_.Finish();
}

}  // namespace noxlive
