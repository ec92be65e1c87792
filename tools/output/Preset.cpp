/*
 * Reads, writes and recognises presets. Reading goes from file checks to text checks to
 * ParsePreset, which also takes text straight from a caller. Writing formats the settings, adds
 * the marker line, fills a working file and commits it under the final name. PresetHasRenderMarker
 * links the two saves: it looks for the line an earlier WritePreset left, and without it an
 * existing file is not replaced.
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

// A preset is a few hundred bytes; anything much larger is some other file.
constexpr off_t kLargestPreset = 1024 * 1024;
// Editors on some systems start UTF-8 files with one.
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// Taking "\r" off as well lets files with CRLF line ends parse. If a is npos, so is b, so one test
// covers text that is all blanks.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  const size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// UTF-8 without control characters other than tab and line ends.
bool IsText(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      if (c == 0x7F) return false;
      ++i;
      continue;
    }
    // The lead byte says how many continuation bytes (10xxxxxx) must follow: E2 82 AC has more =
    // 2, so i moves on by 3. A sequence cut off by the end of the text is refused.
    size_t more = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
    } else {
      return false;
    }
    for (size_t k = 1; k <= more; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    }
    i += more + 1;
  }
  return true;
}

// Trim leaves "\n" alone, so ReadPreset needs this to see that a file of blank lines is empty.
std::string SpacesForLineEnds(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

std::vector<ParameterSetting> ParsePreset(const std::string& text, const std::string& what) {
  std::vector<ParameterSetting> settings;
  const bool mark = text.compare(0, 3, kByteOrderMark) == 0;
  std::istringstream lines(mark ? text.substr(3) : text);
  std::string line;
  // The count includes skipped lines, so the number in a message matches what an editor shows.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const size_t eq = trimmed.find('=');
    ParameterSetting s;
    // The first "=" splits the line: "A = b=c" gives name "A" and value "b=c". A value may be
    // empty, a name may not.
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
  // Every way a named file is not a preset is the user's mistake, said in one line.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw ToolError("cannot open preset " + path + ": " + std::strerror(errno), kExitUsage);
  }
  if (S_ISDIR(st.st_mode)) {
    throw ToolError("preset " + path + " is a folder; name a preset file", kExitUsage);
  }
  // Tested before opening, since opening a named pipe would wait for a writer.
  if (!S_ISREG(st.st_mode)) {
    throw ToolError("preset " + path + " is not a file", kExitUsage);
  }
  if (st.st_size > kLargestPreset) {
    throw ToolError("preset " + path + " is " + std::to_string(st.st_size) +
                        " bytes, too large for a preset (a preset is a short text file)",
                    kExitUsage);
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw ToolError("cannot open preset " + path + ": " + std::strerror(errno), kExitUsage);
  }
  std::ostringstream read;
  read << file.rdbuf();
  if (file.bad()) throw ToolError("cannot read preset " + path);
  const std::string text = read.str();
  if (!IsText(text)) {
    throw ToolError("preset " + path + " is not a text file (a preset is NAME = VALUE lines)",
                    kExitUsage);
  }
  const bool mark = text.compare(0, 3, kByteOrderMark) == 0;
  if (Trim(SpacesForLineEnds(mark ? text.substr(3) : text)).empty()) {
    throw ToolError("preset " + path + " is empty", kExitUsage);
  }
  return ParsePreset(text, path);
}

std::string FormatPreset(const std::string& title, const std::vector<ParameterSetting>& settings,
                         const std::string& appendix) {
  std::string text = "# " + title + "\n";
  for (const ParameterSetting& s : settings) text += s.name + " = " + s.value + "\n";
  return text + appendix;
}

// The marker counts on whichever line it stands. A file that cannot be opened has none, so
// WritePreset then refuses to replace it.
bool PresetHasRenderMarker(const std::string& path) {
  // A preset is a few hundred bytes; anything large is not one of ours.
  constexpr std::streamsize kLargest = 64 * 1024;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text(size_t(kLargest) + 1, '\0');
  // One byte more than the limit is asked for: 65536 bytes are accepted, while a count of 65537
  // shows the file is too large.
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
  // A non-empty appendix must end with a line end, or the marker would join its last line and a
  // later save would not find it.
  const std::string text = FormatPreset(title, settings, appendix) + kPresetMarkerLine + "\n";
  struct stat st {};
  // Checked before the working file is created, so a refusal leaves nothing behind.
  if (::stat(path.c_str(), &st) == 0 && !PresetHasRenderMarker(path)) {
    throw ToolError("preset " + path + " exists and is not a preset we saved; choose another name",
                    kExitUsage);
  }
  FILE* file = std::fopen(working.c_str(), "wb");
  if (file == nullptr) throw ToolError("cannot write preset " + path + ": " + std::strerror(errno));
  MarkWorkingFile(working);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Kept now because fclose may change errno.
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  // Buffered bytes may reach the disk only in fclose, so its failure counts as a failed write too.
  if (!written || !closed) {
    const int why = !written ? error : errno;
    ::unlink(working.c_str());
    throw ToolError("cannot write preset " + path + ": " + std::strerror(why ? why : EIO));
  }
  CommitOutputFile(working, path, OutputKind::kPreset);
}

}  // namespace noxrender
