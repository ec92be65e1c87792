#include "Render.h"

#include <GL/glew.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Batch.h"
#include "ClipPart.h"
#include "CroppedSource.h"
#include "EffectFrame.h"
#include "EffectSettings.h"
#include "FrameLoop.h"
#include "FrameSource.h"
#include "GLCensus.h"
#include "HeadlessGL.h"
#include "InertParameters.h"
#include "OpaqueInputAdvice.h"
#include "Options.h"
#include "OutputFit.h"
#include "OutputPlan.h"
#include "OutputTarget.h"
#include "PaddedSink.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "PngFolderSink.h"
#include "Progress.h"
#include "RawOutSink.h"
#include "StageTimes.h"
#include "Sweep.h"
#include "ToolConsole.h"
#include "ToolError.h"
#include "VideoFileSink.h"
#include "VideoSource.h"

namespace noxrender {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string SizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

int Info(const Options& options, const std::string& pluginPath) {
  auto library = LoadPlugin(pluginPath);
  std::vector<hostkit::ParameterRecord> records;
  // Display names exist only on an instance, and an instance needs GL; without one
  // the table is still printed, from the plug-in's prototype.
  std::string why;
  std::unique_ptr<hostkit::GLContext> context;
  std::unique_ptr<hostkit::PluginInstance> instance;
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

// The plug-in in its own headless context: one instance of the render's size, set
// to the preset and the command line's values.
struct Effect {
  std::shared_ptr<hostkit::PluginLibrary> library;
  // Declared before everything that holds GL objects, so it is destroyed last.
  std::unique_ptr<hostkit::GLContext> context;
  // What exists before the plug-in makes anything (with --stats): the rest, less the
  // tool's own frame buffer and texture, is what the plug-in holds.
  std::optional<hostkit::GLCensus> beforePlugin;
  std::unique_ptr<hostkit::PluginInstance> instance;
  std::optional<ParameterTable> table;
  ParameterValues values;
  std::vector<ResolvedSetting> ramps;  // values that move over the output's time
};

Effect OpenEffect(const Options& options, const std::string& pluginPath, Size size) {
  Effect effect;
  effect.library = LoadPlugin(pluginPath);
  effect.context = MakeCurrentContext();
  if (options.stats) effect.beforePlugin = hostkit::GLCensus::Take();
  effect.instance = Instantiate(effect.library, size.width, size.height);
  effect.instance->SetHostInfo("nox-render", "1.0");
  effect.table.emplace(ReadParameterTable(*effect.library, effect.instance->handle()));

  std::vector<std::string> warnings;
  const ChosenSettings chosen = ChooseSettings(*effect.table, options, &warnings);
  effect.values = ValuesWith(*effect.table, chosen.settings);
  for (const std::string& w : InertParameterWarnings(*effect.table, {effect.values}, chosen.named))
    warnings.push_back(w);
  for (const std::string& w : warnings) Warn(w);
  SendSettings(*effect.library, effect.instance->handle(), chosen.settings);
  effect.ramps = Ramps(chosen.settings);
  return effect;
}

// The timing of a render: host time from the clip's own timestamps where it has them,
// else frames at --fps.
struct Timing {
  Rational timeBase;
  Rational frameRate;  // nominal, for the output file and the last frame's length
};

Timing TimingFor(const FrameSource& source, double fps) {
  const Rational chosen = RationalFor(fps);
  Timing timing;
  timing.timeBase = source.timed() ? source.timeBase() : Rational{chosen.den, chosen.num};
  timing.frameRate = source.frameRate().valid() ? source.frameRate() : chosen;
  return timing;
}

std::vector<std::unique_ptr<FrameSink>> OpenSinks(const OutputPlan& plan, const Options& options,
                                                  FrameSource& source, VideoSource* clip, Size size,
                                                  const Timing& timing) {
  std::vector<std::unique_ptr<FrameSink>> sinks;
  if (plan.video != VideoFormat::kNone) {
    VideoSettings vs;
    vs.size = size;
    vs.timeBase = timing.timeBase;
    vs.frameRate = timing.frameRate;
    vs.background = options.background;
    vs.audio = clip ? clip->audioStream() : nullptr;
    sinks.push_back(std::make_unique<VideoFileSink>(plan.path, plan.video, vs, clip));
  } else if (plan.folder()) {
    sinks.push_back(std::make_unique<PngFolderSink>(plan.path, source.count(), size,
                                                    options.sheetFrames, options.sheetWidth));
  }
  // Last, so the closing line names it after the file or folder.
  if (plan.rawOut) sinks.push_back(std::make_unique<RawOutSink>(plan.premultiplied));
  return sinks;
}

std::unique_ptr<hostkit::OutputTarget> CreateTarget(Size size) {
  std::string error;
  auto target = hostkit::OutputTarget::Create(size.width, size.height, &error);
  if (!target) throw ToolError("cannot create the output frame buffer: " + error);
  return target;
}

struct RenderSummary {
  int64_t frames = 0;
  double setupSeconds = 0.0;
  double renderSeconds = 0.0;
  size_t invalidPixels = 0;
  int64_t invalidFrames = 0;
  size_t invalidInputPixels = 0;
};

// The step of the frame loop: one frame drawn by the plug-in, its picture checked
// for colour above alpha and handed to every sink.
class DrawAndDeliver {
 public:
  DrawAndDeliver(Effect& effect, hostkit::OutputTarget& target,
                 std::vector<std::unique_ptr<FrameSink>>& sinks, const Options& options,
                 RenderSummary& summary, StageTimes& stages, const ClipPart* part)
      : part_(part),
        effect_(effect),
        target_(target),
        sinks_(sinks),
        options_(options),
        summary_(summary),
        stages_(stages) {}

  void operator()(const LoopFrame& frame) {
    // The host's time counts from the part's start, or keeps the clip's own.
    const double hostSeconds =
        frame.seconds + (part_ && options_.keepTime ? part_->hostOffset() : 0.0);
    SendRamps(*effect_.library, effect_.instance->handle(), effect_.ramps, frame.seconds);
    const hostkit::Status status =
        DrawEffect(*effect_.instance, *frame.input, target_, hostSeconds, options_.bpm);
    if (!status) throw ToolError("frame " + std::to_string(frame.index) + ": " + status.message());
    if (options_.stats) glFinish();  // the plug-in's whole work, not just its queueing
    stages_.Lap(Stage::kPlugin);
    const Image picture = ReadEffect(target_);
    stages_.Lap(Stage::kReadback);
    const size_t invalid = CountColourAboveAlpha(picture.rgba);
    if (invalid > 0) {
      summary_.invalidPixels += invalid;
      ++summary_.invalidFrames;
    }
    stages_.Lap(Stage::kConvert);
    RenderedFrame rendered;
    rendered.index = frame.index;
    rendered.timestamp = frame.timestamp;
    rendered.seconds = frame.seconds;
    rendered.outputStart = part_ ? part_->hostOffset() : 0.0;
    rendered.picture = &picture;
    for (auto& sink : sinks_) sink->Take(rendered);
    stages_.Lap(Stage::kEncode);
    lastSeconds_ = frame.seconds;
  }
  double lastSeconds() const { return lastSeconds_; }

 private:
  const ClipPart* part_;
  Effect& effect_;
  hostkit::OutputTarget& target_;
  std::vector<std::unique_ptr<FrameSink>>& sinks_;
  const Options& options_;
  RenderSummary& summary_;
  StageTimes& stages_;
  double lastSeconds_ = 0.0;
};

// Runs every frame through the plug-in into the sinks and finishes them; the
// progress line is cleared whatever happens.
void RenderFrames(FrameLoop& loop, Effect& effect, hostkit::OutputTarget& target,
                  std::vector<std::unique_ptr<FrameSink>>& sinks, const Options& options,
                  const Timing& timing, RenderSummary& summary, StageTimes& stages, int64_t total,
                  const ClipPart* part, bool still) {
  Progress progress(!options.quiet && ::isatty(STDERR_FILENO), total);
  const auto renderStart = Clock::now();
  DrawAndDeliver draw(effect, target, sinks, options, summary, stages, part);
  auto advise = [&](const Image& frame) {
    const auto advice = OpaqueInputAdvice(effect.table->records(), {effect.values},
                                          SurveyFrame(frame, still), /*commandLine=*/true);
    if (advice) Warn(*advice);
  };
  auto step = [&](const LoopFrame& frame) {
    draw(frame);
    summary.frames = frame.index + 1;
    progress.Update(summary.frames, Seconds(Clock::now() - renderStart));
  };
  try {
    loop.Run(advise, step, &stages);
    for (auto& sink : sinks) sink->Finish(draw.lastSeconds() + 1.0 / timing.frameRate.value());
  } catch (...) {
    progress.Clear();
    throw;
  }
  summary.renderSeconds = Seconds(Clock::now() - renderStart);
  progress.Clear();
}

// Asked for more than the clip holds: said with what was rendered.
void WarnIfShort(const Options& options, const FrameSource& source, const ClipPart* part,
                 int64_t rendered) {
  const std::string done =
      "rendered " + std::to_string(rendered) + (rendered == 1 ? " frame" : " frames");
  // A truncated or damaged clip is rendered as far as it can be decoded, with or
  // without --frames, and the render counts as done: the output is whole and holds
  // every frame the clip has.
  if (!source.damage().empty()) {
    Warn(source.describe() + " is " + source.damage() + "; " + done + ", all it holds");
    return;
  }
  if (part && part->endedEarly()) {
    std::string asked;
    if (options.frames > 0) {
      asked = "--frames " + std::to_string(options.frames);
    } else if (options.end.set) {
      asked = "--end " + BoundText(options.end);
    } else {
      asked = "--duration " + BoundText(options.duration);
    }
    Warn(asked + " reaches past the end of " + source.describe() + "; " + done + " up to its end");
  } else if (!part && options.frames > 0 && rendered < options.frames) {
    Warn("--frames " + std::to_string(options.frames) + " asks for more than " + source.describe() +
         " holds; " + done);
  }
}

void WarnAboutInvalidColour(const RenderSummary& summary) {
  if (summary.invalidInputPixels > 0) {
    Warn("the premultiplied input had colour above alpha in " +
         std::to_string(summary.invalidInputPixels) + " pixels; clamped to alpha");
  }
  if (summary.invalidPixels > 0) {
    Warn("the plug-in's output had colour above alpha in " + std::to_string(summary.invalidPixels) +
         " pixels over " + std::to_string(summary.invalidFrames) +
         " frames (not valid premultiplied RGBA; clipped on output)");
  }
}

// "nox-render: 120 frames, 640x360, 2.00 s, 60.0 frames/s (set-up 0.20 s) -> out.mov"
void SayDone(const RenderSummary& summary, Size size,
             const std::vector<std::unique_ptr<FrameSink>>& sinks) {
  std::string where;
  for (const auto& sink : sinks) where += (where.empty() ? " -> " : " and ") + sink->Where();
  std::fprintf(stderr, "nox-render: %lld frames, %s, %.2f s, %.1f frames/s (set-up %.2f s)%s\n",
               static_cast<long long>(summary.frames), SizeText(size.width, size.height).c_str(),
               summary.renderSeconds,
               summary.renderSeconds > 0.0 ? double(summary.frames) / summary.renderSeconds : 0.0,
               summary.setupSeconds, where.c_str());
}

int Render(const Options& options, const std::string& pluginPath) {
  const auto start = Clock::now();
  const OutputPlan plan = PlanOutput(options);
  std::unique_ptr<FrameSource> source = OpenClipPart(options);
  auto* part = dynamic_cast<ClipPart*>(source.get());
  FrameSource& clip = part ? part->inner() : *source;
  const Size size = options.size.valid() ? options.size : source->size();
  const FitPlan fit = PlanFit(source->size(), size, options.fit);
  if (fit.crops(source->size())) {
    source = std::make_unique<CroppedSource>(std::move(source), fit.cropX, fit.cropY, fit.crop);
  }
  GuardOutput(plan, source->inputs());
  if (clip.timed() && options.fpsGiven) {
    Warn("--fps is ignored: " + source->describe() + " brings its own timing");
  }
  if (options.keepTime && !options.start.set) {
    Warn("--keep-time does nothing without --start: the part begins where the clip does");
  }
  Effect effect = OpenEffect(options, pluginPath, fit.effect);
  const Timing timing = TimingFor(*source, options.fps);
  auto sinks = OpenSinks(plan, options, *source, dynamic_cast<VideoSource*>(&clip), size, timing);
  if (fit.pads()) {
    for (auto& sink : sinks) {
      sink = std::make_unique<PaddedSink>(std::move(sink), size, fit.padX, fit.padY);
    }
  }
  auto target = CreateTarget(fit.effect);

  RenderSummary summary;
  summary.setupSeconds = Seconds(Clock::now() - start);
  StageTimes stages;
  FrameLoop loop(*source, fit.effect, timing.timeBase, /*clipTime=*/true);
  RenderFrames(loop, effect, *target, sinks, options, timing, summary, stages, source->count(),
               part, source->still());
  summary.invalidInputPixels = loop.clampedInputPixels();
  WarnIfShort(options, *source, part, summary.frames);

  std::string memoryLine;
  if (effect.beforePlugin) {
    memoryLine = PluginMemoryLine(*effect.beforePlugin, *target, loop.feed().texture());
  }
  effect.instance->DeInstantiate();
  loop.feed().Release();
  target.reset();

  WarnAboutInvalidColour(summary);
  if (options.stats) {
    std::fputs(stages.Report(Seconds(Clock::now() - start)).c_str(), stderr);
    std::fputs(memoryLine.c_str(), stderr);
  }
  if (!options.quiet) SayDone(summary, size, sinks);
  return kExitOk;
}

}  // namespace

int Run(int argc, char** argv) {
  try {
    const Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::fputs(HelpText().c_str(), stdout);
      return kExitOk;
    }
    InstallSignalHandlers();
    // Host-clock mode makes the plug-in's time follow the host time we send, so the
    // same command renders the same frames. A value the user set is left alone.
    ::setenv("FX_DEMO_CLOCK", "1", 0);
    const std::string pluginPath = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
    if (options.info) return Info(options, pluginPath);
    if (!options.sweep.empty()) return RenderSweep(options, pluginPath);
    if (!options.outFolder.empty()) {
      return RenderBatch(options,
                         [&pluginPath](const Options& one) { return Render(one, pluginPath); });
    }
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
