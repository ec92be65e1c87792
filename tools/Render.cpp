/*
 * Takes a render from the command line to the finished output. Run parses the arguments, sets up
 * signals and the clock variable, and hands over to Info, RenderSweep or Render. Render makes one
 * pass over the source: a frame is decoded, brought to premultiplied GL row order, uploaded,
 * processed by the plug-in, read back, and written to standard output, a PNG folder or a video.
 * Failures travel up to Run as exceptions and become the exit status there. Signals only set
 * gInterrupted, which the frame loop and WriteAll poll.
 */
#include "Render.h"

#include <GL/glew.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioCarrier.h"
#include "ContactSheet.h"
#include "FrameSource.h"
#include "GLCensus.h"
#include "HeadlessGL.h"
#include "InertParameters.h"
#include "InputTexture.h"
#include "Leftovers.h"
#include "OpaqueInputAdvice.h"
#include "Options.h"
#include "OutputFile.h"
#include "OutputFolder.h"
#include "OutputGuard.h"
#include "OutputTarget.h"
#include "Parameters.h"
#include "Pixels.h"
#include "PluginHost.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "Png.h"
#include "Preset.h"
#include "Sweep.h"
#include "ToolError.h"
#include "VideoSource.h"
#include "VideoWriter.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace noxrender {
namespace {

using Clock = std::chrono::steady_clock;

// Of a type that a signal handler may write. It is not reset, so an interrupt that arrives during
// set-up is still seen at the first frame.
volatile sig_atomic_t gInterrupted = 0;

void OnSignal(int) { gInterrupted = 1; }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read of standard input must wake up
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A reader that goes away (ffmpeg stopping early) shows up as EPIPE on write.
  signal(SIGPIPE, SIG_IGN);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string SizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

void Warn(const std::string& text) {
  std::fprintf(stderr, "nox-render: warning: %s\n", text.c_str());
}

// write may take fewer bytes than asked, as pipes often do, so the loop moves on through the data
// until none is left. framesDone is the number of frames written in full before this one and
// serves only the error message.
void WriteAll(int fd, const uint8_t* data, size_t size, int64_t framesDone) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // EINTR means that no byte was taken, so unless a stop was requested the same write can be
      // repeated.
      if (errno == EINTR) {
        if (gInterrupted) throw ToolError("interrupted", kExitInterrupted);
        continue;
      }
      if (errno == EPIPE) {
        throw ToolError("standard output was closed by its reader after " +
                        std::to_string(framesDone) + (framesDone == 1 ? " frame" : " frames"));
      }
      throw ToolError(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    data += n;
    size -= size_t(n);
  }
}

// "1:05" or "1:02:05".
std::string ClockText(double seconds) {
  // Rounding comes before the split into fields, so 59.6 seconds reads 1:00 and not 0:60.
  const long long s = std::llround(std::max(0.0, seconds));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

// Progress on a terminal: one line redrawn in place, at most ten times a second.
class Progress {
 public:
  Progress(bool enabled, int64_t total) : enabled_(enabled), total_(total) {}
  void Update(int64_t done, double elapsed) {
    if (!enabled_) return;
    const auto now = Clock::now();
    // The last frame is drawn however recent the previous update was, so the bar does not stop
    // short of 100%.
    if (done != total_ && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    const double fps = elapsed > 0.0 ? double(done) / elapsed : 0.0;
    char line[160];
    if (total_ > 0) {
      const int width = 30;
      // With 45 of 120 frames done, 30 * 45 / 120 = 11.25 gives 11 filled cells and 19 empty ones.
      // done must not exceed total_, or the count of empty cells would turn negative.
      const int filled = int(double(width) * double(done) / double(total_));
      std::string bar(size_t(filled), '#');
      bar.append(size_t(width - filled), '-');
      // The estimate uses the average rate since the start: 75 frames left at 25 frames/s is 3
      // seconds.
      const double left = fps > 0.0 ? double(total_ - done) / fps : 0.0;
      std::snprintf(line, sizeof line, "\r[%s] %lld/%lld %3d%%  %.1f frames/s  %s left",
                    bar.c_str(), static_cast<long long>(done), static_cast<long long>(total_),
                    int(100.0 * double(done) / double(total_)), fps, ClockText(left).c_str());
    } else {
      std::snprintf(line, sizeof line, "\r%lld frames  %.1f frames/s", static_cast<long long>(done),
                    fps);
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
  }
  void Clear() {
    if (enabled_ && drawn_) {
      // Goes back to the start of the line and erases it, so that the next message does not land
      // behind the bar. Nothing is sent if no bar was drawn.
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    }
    drawn_ = false;
  }

 private:
  bool enabled_;
  int64_t total_;
  bool drawn_ = false;
  Clock::time_point last_{};
};

// Pads with zeros up to digits: 7 with 4 digits gives frame_0007.png. A longer number is kept
// whole.
std::string FrameName(int64_t index, int digits) {
  std::string number = std::to_string(index);
  if (int(number.size()) < digits) number.insert(0, size_t(digits) - number.size(), '0');
  return "frame_" + number + ".png";
}

int Info(const Options& options, const std::string& pluginPath) {
  auto library = LoadPlugin(pluginPath);
  std::vector<hostkit::ParameterRecord> records;
  // Display names exist only on an instance, and an instance needs GL; without one
  // the table is still printed, from the plug-in's prototype.
  std::string why;
  // Declared before the instance, so it is destroyed after it.
  std::unique_ptr<hostkit::GLContext> context;
  std::unique_ptr<hostkit::PluginInstance> instance;
  // Loading the plug-in stays outside this block: without a library there is no table to print,
  // whereas a missing context or instance only costs the display names. The reason is kept and
  // reported after the table.
  try {
    context = MakeCurrentContext();
    const Size size = options.size.valid() ? options.size : Size{kDemoWidth, kDemoHeight};
    instance = Instantiate(library, size.width, size.height);
  } catch (const ToolError& e) {
    why = e.what();
  }
  records = ReadParameterTable(*library, instance ? instance->handle() : nullptr);
  std::fputs(DescribePlugin(*library, records).c_str(), stdout);
  std::fflush(stdout);
  if (!why.empty()) Warn("display names need an instance, which failed: " + why);
  if (instance) instance->DeInstantiate();
  return kExitOk;
}

// --fps as an exact fraction: 30000/1001 for 29.97, 60/1 for 60.
Rational RationalFor(double fps) {
  // The last argument limits the size of numerator and denominator; 0.001 frames per second gives
  // 1/1000.
  const AVRational r = av_d2q(fps, 1000000);
  return Rational{r.num, r.den};
}

// Where the wall time of a render goes: the tool's own stages and the plug-in's.
enum class Stage { kDecode, kConvert, kUpload, kPlugin, kReadback, kEncode, kCount };

// The GPU memory the plug-in holds after the last frame: every texture, renderbuffer
// and buffer that is new since before instantiation, less the tool's own, at the sizes
// the driver gives.
std::string PluginMemoryLine(const hostkit::GLCensus& before, const hostkit::OutputTarget& target,
                             const hostkit::InputTexture* input) {
  hostkit::GLCensus held = hostkit::GLCensus::Take().Since(before);
  held.Forget(hostkit::GLKind::kTexture, target.texture());
  held.Forget(hostkit::GLKind::kFramebuffer, target.fbo());
  if (input) held.Forget(hostkit::GLKind::kTexture, input->id());
  char line[200];
  std::snprintf(line, sizeof line,
                "nox-render: GPU memory the plug-in holds after the last frame: %.1f MB (%zu "
                "textures, %zu renderbuffers, %zu "
                "buffers)\n",
                double(held.Bytes()) / (1024.0 * 1024.0), held.Count(hostkit::GLKind::kTexture),
                held.Count(hostkit::GLKind::kRenderbuffer), held.Count(hostkit::GLKind::kBuffer));
  return line;
}

// A stopwatch with one running mark. Lap adds the time since the mark to a stage and moves the
// mark, so laps join without gaps and a stage can be lapped more than once a frame, as kConvert
// is. Start must be called first, or the first lap would count from the clock's epoch.
class StageTimes {
 public:
  void Start() { last_ = Clock::now(); }
  void Lap(Stage stage) {
    const auto now = Clock::now();
    seconds_[size_t(stage)] += Seconds(now - last_);
    last_ = now;
  }
  // "nox-render: time 12.3 s: plug-in 71.0%, tool 27.5% (decode 9.1%, ...), other 1.5%"
  std::string Report(double wall) const {
    // Indexed by Stage, so the names must stand in the order of the enum, and a new stage needs
    // its name at the same position.
    static const char* const kNames[] = {"decode",  "conversion", "upload",
                                         "plug-in", "readback",   "encode"};
    double tool = 0.0;
    std::string parts;
    for (size_t k = 0; k < size_t(Stage::kCount); ++k) {
      if (Stage(k) == Stage::kPlugin) continue;
      tool += seconds_[k];
      char part[64];
      std::snprintf(part, sizeof part, "%s%s %.1f%%", parts.empty() ? "" : ", ", kNames[k],
                    Percent(seconds_[k], wall));
      parts += part;
    }
    // What neither the plug-in nor the tool's stages account for goes to the last figure: of 10 s
    // with 7 in the plug-in and 2 in the tool, 10% is left. The wall time starts before the first
    // lap, so set-up falls in there.
    const double plugin = seconds_[size_t(Stage::kPlugin)];
    char line[512];
    std::snprintf(line, sizeof line,
                  "nox-render: time %.2f s: plug-in %.1f%%, tool %.1f%% (%s), set-up and other "
                  "%.1f%%\n",
                  wall, Percent(plugin, wall), Percent(tool, wall), parts.c_str(),
                  Percent(wall - plugin - tool, wall));
    return line;
  }

 private:
  static double Percent(double part, double whole) {
    return whole > 0.0 ? 100.0 * part / whole : 0.0;
  }
  double seconds_[size_t(Stage::kCount)] = {};
  Clock::time_point last_{};
};

// Totals over the whole clip. invalidPixels and invalidFrames describe the plug-in's output,
// invalidInputPixels what came from the source.
struct RenderSummary {
  int64_t frames = 0;
  double setupSeconds = 0.0;
  double renderSeconds = 0.0;
  size_t invalidPixels = 0;
  int64_t invalidFrames = 0;
  size_t invalidInputPixels = 0;
};

// Premultiplied input from a pipe may be anything; the plug-in is handed only valid
// colour (no channel above alpha), as a host's own textures are.
size_t ClampColourToAlpha(std::vector<uint8_t>* rgba) {
  size_t clamped = 0;
  for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
    const uint8_t a = (*rgba)[i + 3];
    bool changed = false;
    // A pixel (200, 50, 10, 100) becomes (100, 50, 10, 100) and counts once, however many of its
    // channels were too high.
    for (size_t c = 0; c < 3; ++c) {
      if ((*rgba)[i + c] > a) {
        (*rgba)[i + c] = a;
        changed = true;
      }
    }
    clamped += changed ? 1 : 0;
  }
  return clamped;
}

int Render(Options options, const std::string& pluginPath) {
  const auto start = Clock::now();
  // With --raw-out alone outDir stays empty, and the tests below take that to mean that no folder
  // or video is made.
  if (options.outDir.empty() && !options.rawOut) options.outDir = kDefaultOutDir;
  if (options.rawOut && ::isatty(STDOUT_FILENO)) {
    throw UsageError("--raw-out writes video data; pipe standard output into a program or a file");
  }
  if (options.rawIn.valid() && ::isatty(STDIN_FILENO)) {
    throw UsageError("--raw-in reads video data; pipe frames into standard input");
  }

  const VideoFormat videoFormat =
      options.outDir.empty() ? VideoFormat::kNone : VideoFormatFor(options.outDir);
  std::unique_ptr<FrameSource> source = OpenFrameSource(options);
  const Size inputSize = source->size();
  const Size size = options.size.valid() ? options.size : inputSize;
  // The output path is checked against the inputs before the plug-in is loaded, so a bad choice
  // fails before the costly set-up.
  if (videoFormat != VideoFormat::kNone) {
    CheckOutputFile(source->inputs(), options.outDir, OutputKind::kVideo, "nox-render", "--out");
  } else if (!options.outDir.empty()) {
    CheckOutputSparesInput(source->inputs(), options.outDir);
  }
  if (!options.outDir.empty()) ReportLeftovers(options.outDir, "nox-render");
  if (source->timed() && options.fpsGiven) {
    Warn("--fps is ignored: " + source->describe() + " brings its own timing");
  }
  // Null unless the source is a VideoSource; the sound track and its carrier depend on it.
  auto* video = dynamic_cast<VideoSource*>(source.get());

  auto library = LoadPlugin(pluginPath);
  // Declared before everything that holds GL objects, so it is destroyed last.
  std::unique_ptr<hostkit::GLContext> context = MakeCurrentContext();
  // What exists before the plug-in makes anything: the rest, less our own frame buffers
  // and textures, is what the plug-in holds.
  std::optional<hostkit::GLCensus> beforePlugin;
  if (options.stats) beforePlugin = hostkit::GLCensus::Take();
  auto instance = Instantiate(library, size.width, size.height);
  instance->SetHostInfo("nox-render", "1.0");

  const ParameterTable table(ReadParameterTable(*library, instance->handle()));
  std::vector<std::string> warnings;
  std::vector<ResolvedSetting> settings;
  std::vector<ParameterSetting> wanted;
  if (!options.preset.empty()) wanted = ReadPreset(options.preset);
  // Command-line settings go behind those of the preset. They are sent to the plug-in in this
  // order, so for a parameter named in both the command line has the last word.
  wanted.insert(wanted.end(), options.settings.begin(), options.settings.end());
  for (const ParameterSetting& s : wanted) settings.push_back(table.Resolve(s, &warnings));
  // Only what the user names on the command line is warned about: a preset lists every
  // parameter, inert ones included.
  std::vector<uint32_t> named;
  // The typed settings are the tail of the list: with 20 from the preset and 2 typed, i covers 20
  // and 21.
  for (size_t i = settings.size() - options.settings.size(); i < settings.size(); ++i)
    named.push_back(settings[i].index);
  const ParameterValues values = ValuesWith(table, settings);
  for (const std::string& w : InertParameterWarnings(table, {values}, named)) warnings.push_back(w);
  for (const std::string& w : warnings) Warn(w);
  // Sent before the folder or the writer is created, so a refused value ends the run with no
  // output begun.
  for (const ResolvedSetting& s : settings) {
    const uint64_t answer =
        s.isText ? library->SetTextParameter(instance->handle(), s.index, s.text.c_str())
                 : library->SetParameter(instance->handle(), s.index, s.value);
    if (answer != ffgl::kSuccess) {
      throw ToolError(
          "the plug-in refused " + s.shown + " (code 8 answered " +
          (hostkit::PluginLibrary::IsFail(answer) ? std::string("FAIL") : std::to_string(answer)) +
          ")");
    }
  }

  std::optional<OutputFolder> folder;
  std::optional<VideoWriter> writer;
  // Host time: the clip's own timestamps where it has them, else frames at --fps.
  const Rational fpsRational = RationalFor(options.fps);
  // A time base is seconds per tick, so the frame rate is turned upside down: 60/1 becomes 1/60,
  // and frame 90 falls at 1.5 s.
  const Rational timeBase =
      source->timed() ? source->timeBase() : Rational{fpsRational.den, fpsRational.num};
  if (videoFormat != VideoFormat::kNone) {
    VideoSettings vs;
    vs.size = size;
    vs.timeBase = timeBase;
    vs.frameRate = source->frameRate().valid() ? source->frameRate() : fpsRational;
    vs.background = options.background;
    vs.audio = video ? video->audioStream() : nullptr;
    writer.emplace(options.outDir, videoFormat, vs);
    if (!writer->audioNote().empty()) Warn(writer->audioNote());
  } else if (!options.outDir.empty()) {
    folder.emplace(options.outDir);
  }
  std::optional<AudioCarrier> audio;
  if (writer && video) audio.emplace(video, &*writer);
  std::optional<ContactSheet> sheet;
  // The sheet is stored in the folder, so it exists only together with one. Later code relies on
  // this when it tests the sheet alone before using the folder.
  if (folder && options.sheetFrames > 0) {
    sheet.emplace(options.sheetFrames, source->count(), size, options.sheetWidth);
  }

  std::string gpuError;
  auto target = hostkit::OutputTarget::Create(size.width, size.height, &gpuError);
  if (!target) throw ToolError("cannot create the output frame buffer: " + gpuError);
  std::unique_ptr<hostkit::InputTexture> input;

  const int64_t total = source->count();
  // The width comes from the last index, not the count: 10000 frames end at 9999 and keep 4
  // digits, 10001 need 5. Equal widths keep the files in name order. A count that is not positive
  // falls back to 4.
  const int digits = total > 0 ? std::max<int>(4, int(std::to_string(total - 1).size())) : 4;
  Progress progress(!options.quiet && ::isatty(STDERR_FILENO), total);
  RenderSummary summary;
  const auto renderStart = Clock::now();
  summary.setupSeconds = Seconds(renderStart - start);

  Image frame;
  double lastSeconds = 0.0;
  StageTimes stages;
  try {
    stages.Start();
    for (int64_t i = 0; source->Next(&frame); ++i) {
      stages.Lap(Stage::kDecode);
      if (gInterrupted) throw ToolError("interrupted", kExitInterrupted);
      // Looked at before the conversion below, which may move the pixels out of frame.
      if (i == 0) {
        const auto advice =
            OpaqueInputAdvice(table.records(), {values}, SurveyFrame(frame), /*commandLine=*/true);
        if (advice) Warn(*advice);
      }
      // Hosts hand plug-ins premultiplied pictures in GL row order.
      Image pm = source->premultiplied() ? std::move(frame) : Premultiplied(frame);
      if (source->premultiplied()) summary.invalidInputPixels += ClampColourToAlpha(&pm.rgba);
      // Resampled after premultiplying, so the hidden colour of transparent pixels does not bleed
      // into the edges.
      if (pm.width != size.width || pm.height != size.height) {
        pm = ResamplePremultiplied(pm, size.width, size.height);
      }
      FlipRows(pm.width, pm.height, &pm.rgba);
      stages.Lap(Stage::kConvert);
      // The first frame creates the texture and later ones refill it. That works because pm has
      // been brought to the output size by now, whatever the size of the input frame.
      if (!input) {
        input =
            hostkit::InputTexture::FromRGBA8(size.width, size.height, pm.rgba.data(), &gpuError);
        if (!input) throw ToolError("cannot create the input texture: " + gpuError);
      } else {
        Upload(*input, pm.rgba);
      }
      stages.Lap(Stage::kUpload);

      const int64_t timestamp = source->timed() ? source->timestamp() : i;
      const double seconds = double(timestamp) * timeBase.value();
      // Four beats make a bar: at 120 bpm, 1.25 s is 2.5 beats and a phase of 0.625. floor, unlike
      // a cast to an integer, keeps the phase from going negative for a timestamp before zero.
      const double beats = seconds * options.bpm / 60.0;
      const double barPhase = beats / 4.0 - std::floor(beats / 4.0);
      hostkit::Status status = instance->SetTime(seconds);
      if (status) status = instance->SetBeatInfo(float(options.bpm), float(barPhase));
      if (!status) throw ToolError("frame " + std::to_string(i) + ": " + status.message());
      target->Bind();
      // Starts from full transparency, so places the plug-in does not draw on do not show the
      // frame before.
      target->Clear(0.0f, 0.0f, 0.0f, 0.0f);
      status = instance->ProcessFrame(input->Desc(), target->fbo());
      if (!status) throw ToolError("frame " + std::to_string(i) + ": " + status.message());
      if (options.stats) glFinish();  // the plug-in's whole work, not just its queueing
      stages.Lap(Stage::kPlugin);

      Image out;
      out.width = size.width;
      out.height = size.height;
      out.rgba = target->ReadRGBA8();
      stages.Lap(Stage::kReadback);
      // Undoes the GL row order; from here on the picture has its top row first.
      FlipRows(out.width, out.height, &out.rgba);
      // Counted for the warning at the end only; the pixels are not changed here.
      const size_t invalid = CountColourAboveAlpha(out.rgba);
      if (invalid > 0) {
        summary.invalidPixels += invalid;
        ++summary.invalidFrames;
      }

      stages.Lap(Stage::kConvert);
      if (options.rawOut) {
        if (options.premultiplied) {
          WriteAll(STDOUT_FILENO, out.rgba.data(), out.rgba.size(), i);
        } else {
          const std::vector<uint8_t> straight = hostkit::Unpremultiply(out.rgba);
          WriteAll(STDOUT_FILENO, straight.data(), straight.size(), i);
        }
      }
      if (folder) WritePng(folder->PathFor(FrameName(i, digits)), Straight(out));
      if (writer) {
        writer->Write(Straight(out), timestamp);
        if (audio) audio->CarryUntil(seconds);
        // Remembered because the length of the sound depends on when the last frame was shown.
        lastSeconds = seconds;
      }
      stages.Lap(Stage::kEncode);
      if (sheet && sheet->Wants(i)) sheet->Add(i, out);

      summary.frames = i + 1;
      progress.Update(summary.frames, Seconds(Clock::now() - renderStart));
    }
    if (summary.frames == 0)
      throw ToolError("no frames to render: " + source->describe() + " is empty");
    // A signal may come after the last test in the loop or make the source stop early. Without
    // this test a clip cut short would be committed as if it were complete.
    if (gInterrupted) throw ToolError("interrupted", kExitInterrupted);
    // Written before Commit, so that the sheet is part of what is committed.
    if (sheet) WritePng(folder->PathFor("contact_sheet.png"), sheet->Compose(), false);
    if (folder) folder->Commit();
    if (writer) {
      if (audio) {
        // Sound up to the end of the last frame shown, no further.
        const Rational rate = source->frameRate().valid() ? source->frameRate() : fpsRational;
        // The last frame stays up for one frame's length: shown at 1.5 s at 60 frames/s, it ends
        // at about 1.517 s.
        audio->FinishAt(lastSeconds + 1.0 / rate.value());
      }
      if (gInterrupted) throw ToolError("interrupted", kExitInterrupted);
      writer->Finish();
    }
  } catch (...) {
    // The bar is erased before the error travels on, since Run prints its message to the same
    // terminal line.
    progress.Clear();
    throw;
  }
  summary.renderSeconds = Seconds(Clock::now() - renderStart);
  progress.Clear();

  std::string memoryLine;
  // Taken while the plug-in instance is alive, as releasing it may free what is to be measured.
  // The target and the input must exist too, since their ids are needed to leave them out.
  if (beforePlugin) memoryLine = PluginMemoryLine(*beforePlugin, *target, input.get());
  // The instance goes before the texture and frame buffer it worked with. The GL context outlives
  // all three, being a local that is destroyed on return.
  instance->DeInstantiate();
  input.reset();
  target.reset();

  if (summary.invalidInputPixels > 0) {
    Warn("the premultiplied input had colour above alpha in " +
         std::to_string(summary.invalidInputPixels) + " pixels; clamped to alpha");
  }
  if (summary.invalidPixels > 0) {
    Warn("the plug-in's output had colour above alpha in " + std::to_string(summary.invalidPixels) +
         " pixels over " + std::to_string(summary.invalidFrames) +
         " frames (not valid premultiplied RGBA; clipped on output)");
  }
  if (options.stats) {
    std::fputs(stages.Report(Seconds(Clock::now() - start)).c_str(), stderr);
    std::fputs(memoryLine.c_str(), stderr);
  }
  if (!options.quiet) {
    std::string where;
    if (folder) where = " -> " + folder->path() + (sheet ? " (frames and contact_sheet.png)" : "");
    if (writer) where = " -> " + writer->path();
    if (options.rawOut) {
      where += where.empty() ? " -> standard output" : " and standard output";
    }
    // Goes to standard error because standard output may be carrying raw video.
    std::fprintf(stderr, "nox-render: %lld frames, %s, %.2f s, %.1f frames/s (set-up %.2f s)%s\n",
                 static_cast<long long>(summary.frames), SizeText(size.width, size.height).c_str(),
                 summary.renderSeconds,
                 summary.renderSeconds > 0.0 ? double(summary.frames) / summary.renderSeconds : 0.0,
                 summary.setupSeconds, where.c_str());
  }
  return kExitOk;
}

}  // namespace

// The flag is private to this file; other sources can poll it through this function.
bool InterruptRequested() { return gInterrupted != 0; }

std::string DefaultPluginPath() {
  char buffer[PATH_MAX + 1] = {};
  // readlink does not end the text with a zero, so its length is taken from n. An executable at
  // /opt/nox/nox-render gives /opt/nox/NoxTessel.so; if the link cannot be read, the bare file
  // name is returned.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return "NoxTessel.so";
  std::string exe(buffer, size_t(n));
  const size_t slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/NoxTessel.so";
}

int Run(int argc, char** argv) {
  // Handlers are tried in order: ToolError is first because it carries its own exit status, and
  // std::exception is last because it would also catch bad_alloc.
  try {
    const Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // Help is answered before signals or the environment are touched, and no plug-in is needed for
    // it.
    if (options.help) {
      std::fputs(HelpText().c_str(), stdout);
      return kExitOk;
    }
    InstallSignalHandlers();
    // Host-clock mode makes the plug-in's time follow the host time we send, so the
    // same command renders the same frames. A value the user set is left alone.
    ::setenv("FX_DEMO_CLOCK", "1", 0);
    const std::string pluginPath = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
    // --info is looked at before --sweep, so with both given only the table is printed.
    if (options.info) return Info(options, pluginPath);
    if (!options.sweep.empty()) return RenderSweep(options, pluginPath);
    return Render(options, pluginPath);
  } catch (const ToolError& e) {
    std::fprintf(stderr, "nox-render: %s\n", e.what());
    return e.exitCode();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "nox-render: out of memory\n");
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nox-render: %s\n", e.what());
    return kExitFailure;
  }
}

}  // namespace noxrender
