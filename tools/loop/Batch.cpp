/*
 * Turns the batch's inputs into a list of clips with distinct output names, then renders them one
 * after another through the callback it is given. RenderBatch plans first, creates the output
 * folder, and for each item either skips it as already done or hands renderOne a copy of the
 * options narrowed to that clip. Failures arrive as exceptions and are counted, so the next clip
 * still runs; an interruption alone is passed on and ends the batch. The progress line shares
 * stderr with the messages, so it is cleared before one is printed.
 */
#include "Batch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "FrameSource.h"
#include "OutputFile.h"
#include "OutputGuard.h"
#include "ToolError.h"

namespace noxrender {
namespace {

using Clock = std::chrono::steady_clock;

// Whether a reason names the input itself (not a path that merely ends like it).
bool Names(const std::string& why, const std::string& input) {
  // Goes on past a hit inside a longer path: for the input "a.mov", the text "clips/a.mov: bad"
  // does not count, since a slash stands before the name.
  for (size_t at = why.find(input); at != std::string::npos; at = why.find(input, at + 1)) {
    const size_t end = at + input.size();
    const bool starts = at == 0 || why[at - 1] == ' ';
    const bool ends = end == why.size() || why[end] == ':' || why[end] == ' ' || why[end] == ';';
    if (starts && ends) return true;
  }
  return false;
}

// One line for a clip that failed, naming it once: most reasons already do.
void SayFailed(const std::string& input, const std::string& why) {
  if (Names(why, input)) {
    std::fprintf(stderr, "nox-render: %s\n", why.c_str());
  } else {
    std::fprintf(stderr, "nox-render: %s: %s\n", input.c_str(), why.c_str());
  }
}

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be read
// counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // tolower is undefined for negative values, which a plain char can hold for bytes outside ASCII.
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

// The files in a folder that are clips of their own: anything but PNG frames and
// hidden files (working files of a render among them).
std::vector<std::string> ClipsIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.' || EndsWithPng(name)) continue;
      // Subfolders are passed over, so a folder is searched one level deep.
      if (IsFile(folder + "/" + name)) names.push_back(name);
    }
    ::closedir(dir);
  }
  // Sorted as bare names; the folder is put in front afterwards.
  std::sort(names.begin(), names.end(), NaturalLess);
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  for (std::string& name : names) name = base + name;
  return names;
}

// "clips/street.mov" -> "street"; "shots/" -> "shots".
std::string Stem(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A folder keeps its dots, so "take.01/" gives "take.01", and a name whose only dot comes first
  // is left whole.
  if (dot != std::string::npos && dot > 0 && !IsFolder(path)) name.erase(dot);
  return name;
}

void MakeFolders(const std::string& path) {
  // Creates each parent in turn, as mkdir -p does. The search starts at 1 so that the leading
  // slash of an absolute path is not taken for a folder of its own.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      throw ToolError("cannot create folder " + part + ": " + std::strerror(errno));
    }
    if (slash == std::string::npos) break;
  }
  // EEXIST is accepted above for a plain file too, so the last part still has to be checked.
  if (!IsFolder(path)) throw UsageError("--out-dir " + path + " exists and is not a folder");
}

// Minutes are not carried into hours: 3725 seconds read "62:05".
std::string ClockText(double seconds) {
  const long long s = std::llround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

// One line on a terminal, redrawn as each clip begins.
class BatchProgress {
 public:
  explicit BatchProgress(bool enabled) : enabled_(enabled) {}
  void Show(size_t index, size_t total, const std::string& name, double secondsLeft, bool known) {
    if (!enabled_) return;
    std::string line =
        "\r\033[Kclip " + std::to_string(index + 1) + " of " + std::to_string(total) + ": " + name;
    if (known) line += "  (" + ClockText(secondsLeft) + " left)";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
  }
  // Before any other line, so it does not run into the progress line.
  void Clear() {
    // Returns to the line's start and erases it, but only if something was drawn, so no control
    // codes are sent when there is no progress line.
    if (enabled_ && drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

 private:
  bool enabled_;
  bool drawn_ = false;
};

}  // namespace

std::vector<BatchItem> PlanBatch(const Options& options) {
  std::vector<std::string> clips;
  for (const std::string& input : options.batchInputs) {
    if (IsFolder(input)) {
      const std::vector<std::string> inside = ClipsIn(input);
      if (!inside.empty()) {
        // A folder without clips of its own falls through and is taken as one clip, as a folder of
        // PNG frames must be.
        clips.insert(clips.end(), inside.begin(), inside.end());
        continue;
      }
    }
    clips.push_back(input);
  }
  std::vector<BatchItem> items;
  std::vector<std::string> taken;
  for (const std::string& clip : clips) {
    const std::string stem = Stem(clip);
    std::string name = stem;
    // Compares with the names already given, not just the stems: a.mov, a.avi and a-2.mov become
    // "a", "a-2" and "a-2-2".
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n) {
      name = stem + "-" + std::to_string(n);
    }
    taken.push_back(name);
    BatchItem item;
    item.input = clip;
    item.output =
        options.outFolder + "/" + name + (options.format == "png" ? "" : "." + options.format);
    items.push_back(item);
  }
  return items;
}

bool BatchOutputDone(const std::string& output, const std::string& format) {
  if (format != "png") return IsOurOutput(output, OutputKind::kVideo);
  if (!IsFolder(output)) return false;
  DIR* dir = ::opendir(output.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") any = true;
  }
  ::closedir(dir);
  // An empty folder is not a finished render, though it holds nothing foreign either.
  return any && ForeignEntries(output).empty();
}

int RenderBatch(const Options& options, const std::function<int(const Options&)>& renderOne) {
  const std::vector<BatchItem> items = PlanBatch(options);
  MakeFolders(options.outFolder);
  BatchProgress progress(!options.quiet && ::isatty(STDERR_FILENO));
  size_t rendered = 0, skipped = 0, failed = 0;
  double renderSeconds = 0.0;
  for (size_t i = 0; i < items.size(); ++i) {
    const BatchItem& item = items[i];
    if (options.resume && BatchOutputDone(item.output, options.format)) {
      ++skipped;
      continue;
    }
    // Counts the clip about to start. After two clips rendered in 60 s with three left, the line
    // says 1:30; before the first success there is no average and no time is shown.
    const size_t left = items.size() - i;
    progress.Show(i, items.size(), item.input,
                  rendered ? renderSeconds / double(rendered) * double(left) : 0.0, rendered > 0);
    // Each clip starts from a fresh copy, so nothing set for one carries over to the next. The
    // batch fields are narrowed to this clip, and quiet is set because the batch reports for all
    // of them.
    Options one = options;
    one.input = item.input;
    one.batchInputs = {item.input};
    one.outFolder.clear();
    one.outDir = item.output;
    one.quiet = true;
    const auto start = Clock::now();
    try {
      // A normal return counts as rendered; a clip fails only by throwing. The time of failed
      // clips stays out of the average.
      renderOne(one);
      ++rendered;
      renderSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    } catch (const ToolError& e) {
      progress.Clear();
      // Rethrown before it is counted, so an interruption starts no further clip and prints no
      // summary.
      if (e.exitCode() == kExitInterrupted) throw;
      SayFailed(item.input, e.what());
      ++failed;
    } catch (const std::exception& e) {
      progress.Clear();
      SayFailed(item.input, e.what());
      ++failed;
    }
  }
  progress.Clear();
  if (!options.quiet) {
    std::string line = "nox-render: " + std::to_string(rendered) + " of " +
                       std::to_string(items.size()) + " clips rendered into " + options.outFolder;
    if (skipped > 0) line += ", " + std::to_string(skipped) + " already done";
    if (failed > 0) line += ", " + std::to_string(failed) + " failed";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // Skipped clips do not count as failures.
  return failed > 0 ? kExitFailure : kExitOk;
}

}  // namespace noxrender
