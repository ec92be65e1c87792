/*
 * Runs one plug-in instance per value of the chosen parameter over the same clip and hands the
 * picture each one ends on to the outputs. RenderSweep settles the output and the fit first; then
 * OpenSweep builds a SweepInstances, RenderMoments draws through it and WriteMoments passes the
 * pictures on. The step number k ties together the instances, the runs, the plan's steps and the
 * pictures that come back. Drawing needs the GL context OpenSweep makes, so the instances are
 * closed while that struct still holds it.
 */
#include "Sweep.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "ClipPart.h"
#include "CroppedSource.h"
#include "EffectFrame.h"
#include "EffectSettings.h"
#include "FrameLoop.h"
#include "FrameSource.h"
#include "InertParameters.h"
#include "OpaqueInputAdvice.h"
#include "OutputFit.h"
#include "OutputPlan.h"
#include "OutputTarget.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "PngFolderSink.h"
#include "RawOutSink.h"
#include "SweepPlan.h"
#include "SweepStrip.h"
#include "ToolConsole.h"
#include "ToolError.h"

namespace noxrender {
namespace {

using Clock = std::chrono::steady_clock;

// One instance per value of the swept parameter, all of the sweep's size and set
// alike but for that value.
struct SweepInstances {
  // Members are destroyed in reverse order, so this reference to the plug-in outlives the context
  // and the instances made from it.
  std::shared_ptr<hostkit::PluginLibrary> library;
  // Declared before everything that holds GL objects, so it is destroyed last.
  std::unique_ptr<hostkit::GLContext> context;
  std::vector<std::unique_ptr<hostkit::PluginInstance>> instances;
  std::optional<ParameterTable> table;
  std::optional<SweepPlan> plan;
  std::vector<ParameterValues> runs;   // the values each instance is given
  std::vector<ResolvedSetting> ramps;  // values that move over the output's time
};

// The settings of every run; warns about what the user named that does nothing.
void ChooseRuns(SweepInstances& sweep, const Options& options,
                std::vector<ResolvedSetting>* settings) {
  std::vector<std::string> warnings;
  const ChosenSettings chosen = ChooseSettings(*sweep.table, options, &warnings);
  *settings = chosen.settings;
  sweep.plan = PlanSweep(*sweep.table, options.sweep, options.sweepSteps, &warnings);
  const SweepPlan& plan = *sweep.plan;
  std::vector<uint32_t> named{plan.index};
  // The settings the user named are the tail of the list: with 5 settings and 2 named, i runs over
  // 3 and 4.
  for (size_t i = settings->size() - chosen.named.size(); i < settings->size(); ++i) {
    if ((*settings)[i].index == plan.index)
      warnings.push_back("the sweep replaces --set " + (*settings)[i].shown);
    named.push_back((*settings)[i].index);
  }
  for (const SweepStep& step : plan.steps) {
    // Each run starts from the common settings and only then has the swept entry overwritten, so
    // the step wins over a --set of the same parameter.
    sweep.runs.push_back(ValuesWith(*sweep.table, *settings));
    sweep.runs.back()[plan.index] = step.value;
  }
  for (const std::string& w : InertParameterWarnings(*sweep.table, sweep.runs, named))
    warnings.push_back(w);
  // Printed only at the end: when PlanSweep throws, none of the collected warnings appear beside
  // its error.
  for (const std::string& w : warnings) Warn(w);
}

SweepInstances OpenSweep(const Options& options, const std::string& pluginPath, Size size) {
  SweepInstances sweep;
  sweep.library = LoadPlugin(pluginPath);
  sweep.context = MakeCurrentContext();
  // One instance has to come first: its handle yields the parameter table, the table yields the
  // plan, and the plan says how many more are needed.
  sweep.instances.push_back(Instantiate(sweep.library, size.width, size.height));
  sweep.table.emplace(ReadParameterTable(*sweep.library, sweep.instances.front()->handle()));
  std::vector<ResolvedSetting> settings;
  ChooseRuns(sweep, options, &settings);

  const SweepPlan& plan = *sweep.plan;
  for (const ResolvedSetting& ramp : Ramps(settings)) {
    // A ramp on the swept parameter is dropped, because RenderMoments sends the ramps before each
    // draw and would overwrite the step's value.
    if (ramp.index != plan.index) sweep.ramps.push_back(ramp);
  }
  while (sweep.instances.size() < plan.steps.size()) {
    sweep.instances.push_back(Instantiate(sweep.library, size.width, size.height));
  }
  for (size_t k = 0; k < plan.steps.size(); ++k) {
    void* handle = sweep.instances[k]->handle();
    sweep.instances[k]->SetHostInfo("nox-render", "1.0");
    ResolvedSetting value;
    value.index = plan.index;
    value.value = plan.steps[k].value;
    value.shown = plan.title + " = " + plan.steps[k].label;
    // The step goes in behind a --set of the same parameter, and is popped after sending so that
    // the next instance starts from the same list.
    settings.push_back(value);
    SendSettings(*sweep.library, handle, settings);
    settings.pop_back();
  }
  return sweep;
}

// Every instance sees every frame, so temporal state (motion, inertia, debris)
// builds up as in a host; only the last frame of each is kept.
std::vector<Image> RenderMoments(SweepInstances& sweep, FrameSource& source, Size size,
                                 const Options& options, const ClipPart* part, int64_t* frames) {
  std::string gpuError;
  // A single frame buffer serves the instances in turn, so a picture must be read back before the
  // next instance draws.
  auto target = hostkit::OutputTarget::Create(size.width, size.height, &gpuError);
  if (!target) throw ToolError("cannot create the output frame buffer: " + gpuError);
  const Rational fps = RationalFor(options.fps);
  FrameLoop loop(source, size, Rational{fps.den, fps.num}, /*clipTime=*/false);
  const int64_t total = source.count();
  std::vector<Image> moments(sweep.instances.size());
  auto advise = [&](const Image& frame) {
    const auto advice =
        OpaqueInputAdvice(sweep.table->records(), sweep.runs, SurveyFrame(frame, source.still()),
                          /*commandLine=*/true);
    if (advice) Warn(*advice);
  };
  auto step = [&](const LoopFrame& frame) {
    // Only the time given to DrawEffect is shifted; the ramps follow frame.seconds without the
    // offset.
    const double offset = part && options.keepTime ? part->hostOffset() : 0.0;
    // A negative count means the length is not known beforehand, so each frame is read back over
    // the one before and the last remains. With a count of 48 only index 47 is read, which spares
    // the other readbacks.
    const bool keep = total < 0 || frame.index == total - 1;
    for (size_t k = 0; k < sweep.instances.size(); ++k) {
      SendRamps(*sweep.library, sweep.instances[k]->handle(), sweep.ramps, frame.seconds);
      const hostkit::Status status = DrawEffect(*sweep.instances[k], *frame.input, *target,
                                                frame.seconds + offset, options.bpm);
      if (!status) {
        throw ToolError("frame " + std::to_string(frame.index) + ": " + status.message());
      }
      if (keep) moments[k] = ReadEffect(*target);
    }
  };
  *frames = loop.Run(advise, step, nullptr);
  return moments;
}

// The kept frames in sweep order, then the labelled strip beside them.
void WriteMoments(const std::vector<Image>& moments, const SweepPlan& plan, uint32_t stripWidth,
                  std::optional<RawOutSink>& raw, std::optional<PngFolderSink>& folder) {
  for (size_t k = 0; k < moments.size(); ++k) {
    RenderedFrame frame;
    // The index is the place in the sweep, not the frame of the clip.
    frame.index = int64_t(k);
    frame.picture = &moments[k];
    if (raw) raw->Take(frame);
    if (folder) folder->Take(frame);
  }
  if (folder) {
    std::vector<std::string> labels;
    for (const SweepStep& step : plan.steps) labels.push_back(step.label);
    folder->Add("sweep.png", ComposeSweepStrip(plan.title, moments, labels, stripWidth), false);
    folder->Finish(0.0);
  }
}

}  // namespace

int RenderSweep(Options options, const std::string& pluginPath) {
  const auto start = Clock::now();
  const OutputPlan out = PlanOutput(options);
  if (out.video != VideoFormat::kNone) {
    throw UsageError("--sweep writes a folder of PNG files, not a video file (" + out.path + ")");
  }
  std::unique_ptr<FrameSource> source = OpenClipPart(options);
  // Taken before the source may be wrapped in a CroppedSource, since the cast looks only at the
  // outermost object.
  const auto* part = dynamic_cast<const ClipPart*>(source.get());
  GuardOutput(out, source->inputs());
  const Size size = options.size.valid() ? options.size : source->size();
  const FitPlan fit = PlanFit(source->size(), size, options.fit);
  if (fit.crops(source->size())) {
    source = std::make_unique<CroppedSource>(std::move(source), fit.cropX, fit.cropY, fit.crop);
  }
  SweepInstances sweep = OpenSweep(options, pluginPath, fit.effect);
  std::optional<RawOutSink> raw;
  if (out.rawOut) raw.emplace(out.premultiplied);
  std::optional<PngFolderSink> folder;
  // Made after OpenSweep, which supplies the number of values; a malformed --sweep has already
  // thrown before this sink exists.
  if (out.folder()) folder.emplace(out.path, int64_t(sweep.plan->steps.size()), size, 0, 0);
  int64_t frames = 0;
  std::vector<Image> moments = RenderMoments(sweep, *source, fit.effect, options, part, &frames);
  if (!source->damage().empty()) {
    Warn(source->describe() + " is " + source->damage() + "; the sweep shows frame " +
         std::to_string(frames - 1) + ", the last it holds");
  }
  // The instances drew at fit.effect; padding brings each picture up to the output size the folder
  // sink was given.
  if (fit.pads()) {
    for (Image& moment : moments) moment = Pad(moment, size, fit.padX, fit.padY);
  }
  WriteMoments(moments, *sweep.plan, options.stripWidth, raw, folder);
  // Done by hand here, while sweep still owns the context and the library.
  for (auto& instance : sweep.instances) instance->DeInstantiate();

  if (!options.quiet) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string where;
    if (out.folder()) where = " -> " + out.path + " (sweep.png and one frame per value)";
    if (out.rawOut) where += out.folder() ? " and standard output" : " -> standard output";
    // Goes to stderr because standard output may be carrying the raw frames.
    std::fprintf(stderr, "nox-render: sweep of %s, %zu values at frame %lld, %ux%u, %.2f s%s\n",
                 sweep.plan->title.c_str(), sweep.plan->steps.size(),
                 static_cast<long long>(frames - 1), size.width, size.height, seconds,
                 where.c_str());
  }
  return kExitOk;
}

}  // namespace noxrender
