/*
 * Renders one input through several instances of a plug-in that differ only in the value of one
 * swept parameter, and keeps a late picture of each. RenderSweep resolves the settings and the
 * plan against the first instance's parameter table, then draws every input frame with each
 * instance in turn, through one shared input texture and output target. Index k ties plan.steps,
 * instances, runs and moments together, so their order must match. Pictures are written after the
 * frame loop, as raw bytes, PNG files or both.
 */
#include "Sweep.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "FrameSource.h"
#include "InertParameters.h"
#include "Leftovers.h"
#include "OpaqueInputAdvice.h"
#include "OutputFolder.h"
#include "OutputGuard.h"
#include "OutputTarget.h"
#include "Parameters.h"
#include "Pixels.h"
#include "PluginHost.h"
#include "Png.h"
#include "Preset.h"
#include "Render.h"
#include "SweepPlan.h"
#include "SweepStrip.h"
#include "ToolError.h"
#include "VideoWriter.h"

namespace noxrender {
namespace {

using Clock = std::chrono::steady_clock;

void Warn(const std::string& text) {
  std::fprintf(stderr, "nox-render: warning: %s\n", text.c_str());
}

void Send(const hostkit::PluginLibrary& library, void* instance, uint32_t index, float value,
          const std::string& shown) {
  const uint64_t answer = library.SetParameter(instance, index, value);
  if (answer != ffgl::kSuccess) throw ToolError("the plug-in refused " + shown + " (code 8)");
}

// A pipe may accept only part of the buffer, so done advances by what each call took. EINTR means
// no byte was written; the call is repeated unless an interrupt was requested.
void WriteRaw(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR && !InterruptRequested()) continue;
      throw ToolError("cannot write the sweep to standard output");
    }
    done += size_t(n);
  }
}

// Padding to four digits keeps the names in sweep order when sorted as text: step 7 gives
// frame_0007.png.
std::string FrameName(size_t step) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04zu.png", step);
  return name;
}

}  // namespace

int RenderSweep(Options options, const std::string& pluginPath) {
  const auto start = Clock::now();
  // The default folder applies only when no destination was given: --raw-out alone leaves outDir
  // empty, and every folder step below is then skipped.
  if (options.outDir.empty() && !options.rawOut) options.outDir = kDefaultOutDir;
  if (options.rawOut && ::isatty(STDOUT_FILENO)) {
    throw UsageError("--raw-out writes video data; pipe standard output into a program or a file");
  }
  if (options.rawIn.valid() && ::isatty(STDIN_FILENO)) {
    throw UsageError("--raw-in reads video data; pipe frames into standard input");
  }

  if (!options.outDir.empty() && VideoFormatFor(options.outDir) != VideoFormat::kNone) {
    throw UsageError("--sweep writes a folder of PNG files, not a video file (" + options.outDir +
                     ")");
  }

  std::unique_ptr<FrameSource> source = OpenFrameSource(options);
  if (!options.outDir.empty()) {
    CheckOutputSparesInput(source->inputs(), options.outDir);
    ReportLeftovers(options.outDir, "nox-render");
  }
  const Size size = options.size.valid() ? options.size : source->size();
  auto library = LoadPlugin(pluginPath);
  // Declared before everything that holds GL objects, so it is destroyed last.
  std::unique_ptr<hostkit::GLContext> context = MakeCurrentContext();
  std::vector<std::unique_ptr<hostkit::PluginInstance>> instances;
  // The first instance comes before the plan because the parameter table is read through its
  // handle; the others wait until the number of steps is known.
  instances.push_back(Instantiate(library, size.width, size.height));

  const ParameterTable table(ReadParameterTable(*library, instances.front()->handle()));
  std::vector<std::string> warnings;
  std::vector<ResolvedSetting> settings;
  std::vector<ParameterSetting> wanted;
  if (!options.preset.empty()) wanted = ReadPreset(options.preset);
  // Command-line settings go after the preset's, so for a parameter in both the plug-in receives
  // the command-line value later. The loop over named parameters also relies on their being at the
  // end.
  wanted.insert(wanted.end(), options.settings.begin(), options.settings.end());
  for (const ParameterSetting& s : wanted) settings.push_back(table.Resolve(s, &warnings));
  const SweepPlan plan = PlanSweep(table, options.sweep, options.sweepSteps, &warnings);
  // Only what the user names on the command line is warned about: a preset lists every
  // parameter, inert ones included.
  std::vector<uint32_t> named{plan.index};
  // Starts at the first command-line entry: with 20 settings from a preset and 2 from --set, i
  // runs over 20 and 21.
  for (size_t i = settings.size() - options.settings.size(); i < settings.size(); ++i) {
    if (settings[i].index == plan.index)
      warnings.push_back("the sweep replaces --set " + settings[i].shown);
    named.push_back(settings[i].index);
  }
  std::vector<ParameterValues> runs;
  for (const SweepStep& step : plan.steps) {
    runs.push_back(ValuesWith(table, settings));
    // runs mirrors what each instance is set to, for the advice on inert parameters and opaque
    // input; the plug-in itself gets its values from the calls further down.
    runs.back()[plan.index] = step.value;
  }
  for (const std::string& w : InertParameterWarnings(table, runs, named)) warnings.push_back(w);
  for (const std::string& w : warnings) Warn(w);

  while (instances.size() < plan.steps.size()) {
    instances.push_back(Instantiate(library, size.width, size.height));
  }
  for (size_t k = 0; k < plan.steps.size(); ++k) {
    void* handle = instances[k]->handle();
    instances[k]->SetHostInfo("nox-render", "1.0");
    for (const ResolvedSetting& s : settings) {
      const uint64_t answer = s.isText ? library->SetTextParameter(handle, s.index, s.text.c_str())
                                       : library->SetParameter(handle, s.index, s.value);
      if (answer != ffgl::kSuccess) throw ToolError("the plug-in refused " + s.shown + " (code 8)");
    }
    // Sent last, so the swept value replaces one that a preset or --set gave the same parameter.
    Send(*library, handle, plan.index, plan.steps[k].value,
         plan.title + " = " + plan.steps[k].label);
  }

  std::optional<OutputFolder> folder;
  if (!options.outDir.empty()) folder.emplace(options.outDir);
  std::string gpuError;
  auto target = hostkit::OutputTarget::Create(size.width, size.height, &gpuError);
  if (!target) throw ToolError("cannot create the output frame buffer: " + gpuError);
  std::unique_ptr<hostkit::InputTexture> input;

  // Every instance sees every frame, so temporal state (motion, inertia, debris)
  // builds up as in a host; only the last frame of each is kept.
  const int64_t total = source->count();
  std::vector<Image> moments(plan.steps.size());
  int64_t frames = 0;
  Image frame;
  for (int64_t i = 0; source->Next(&frame); ++i) {
    if (InterruptRequested()) throw ToolError("interrupted", kExitInterrupted);
    // The survey needs the frame as the source delivered it, so it comes before the conversion,
    // which may move the pixels out of frame.
    if (i == 0) {
      const auto advice =
          OpaqueInputAdvice(table.records(), runs, SurveyFrame(frame), /*commandLine=*/true);
      if (advice) Warn(*advice);
    }
    Image pm = source->premultiplied() ? std::move(frame) : Premultiplied(frame);
    if (source->premultiplied()) {
      // Premultiplied colour may not exceed its alpha: (200, 50, 10, 100) becomes (100, 50, 10,
      // 100). Clamping before the resampling keeps such values from spreading into neighbouring
      // pixels.
      for (size_t p = 0; p + 3 < pm.rgba.size(); p += 4) {
        for (size_t c = 0; c < 3; ++c) pm.rgba[p + c] = std::min(pm.rgba[p + c], pm.rgba[p + 3]);
      }
    }
    if (pm.width != size.width || pm.height != size.height) {
      pm = ResamplePremultiplied(pm, size.width, size.height);
    }
    // OpenGL takes the first row of an upload as the bottom one; the readback is flipped again to
    // put the top row first.
    FlipRows(pm.width, pm.height, &pm.rgba);
    if (!input) {
      input = hostkit::InputTexture::FromRGBA8(size.width, size.height, pm.rgba.data(), &gpuError);
      if (!input) throw ToolError("cannot create the input texture: " + gpuError);
    } else {
      Upload(*input, pm.rgba);
    }
    // Time follows the frame index, not the wall clock. At 60 fps and 120 bpm, frame 150 is at 2.5
    // s and beat 5; with four beats to a bar that is 1.25 bars, so barPhase is 0.25.
    const double seconds = double(i) / options.fps;
    const double beats = seconds * options.bpm / 60.0;
    const double barPhase = beats / 4.0 - std::floor(beats / 4.0);
    // A known count allows a single readback per instance, at the last index. A negative count
    // names no last frame, so each one is read back and overwrites the one before.
    const bool keep = total < 0 || i == total - 1;
    for (size_t k = 0; k < instances.size(); ++k) {
      hostkit::Status status = instances[k]->SetTime(seconds);
      if (status) status = instances[k]->SetBeatInfo(float(options.bpm), float(barPhase));
      // All instances share this target, so it is cleared before each draw and read back before
      // the next instance uses it.
      target->Bind();
      target->Clear(0.0f, 0.0f, 0.0f, 0.0f);
      if (status) status = instances[k]->ProcessFrame(input->Desc(), target->fbo());
      if (!status) throw ToolError("frame " + std::to_string(i) + ": " + status.message());
      if (keep) {
        Image& out = moments[k];
        out.width = size.width;
        out.height = size.height;
        out.rgba = target->ReadRGBA8();
        FlipRows(out.width, out.height, &out.rgba);
      }
    }
    frames = i + 1;
  }
  if (frames == 0) throw ToolError("no frames to render: " + source->describe() + " is empty");

  for (size_t k = 0; k < moments.size(); ++k) {
    // Raw pictures follow one another in step order with nothing between them. --premultiplied
    // affects only them; the PNG files get straight alpha either way.
    if (options.rawOut) {
      WriteRaw(options.premultiplied ? moments[k].rgba : hostkit::Unpremultiply(moments[k].rgba));
    }
    if (folder) WritePng(folder->PathFor(FrameName(k)), Straight(moments[k]));
  }
  if (folder) {
    std::vector<std::string> labels;
    for (const SweepStep& step : plan.steps) labels.push_back(step.label);
    WritePng(folder->PathFor("sweep.png"),
             ComposeSweepStrip(plan.title, moments, labels, options.sheetWidth), false);
    // Reached only once every PNG has been written; an exception on the way skips it.
    folder->Commit();
  }
  for (auto& instance : instances) instance->DeInstantiate();

  if (!options.quiet) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string where;
    if (folder) where = " -> " + folder->path() + " (sweep.png and one frame per value)";
    if (options.rawOut) where += folder ? " and standard output" : " -> standard output";
    // Frame numbers count from 0, so after 60 frames the line says frame 59.
    std::fprintf(stderr, "nox-render: sweep of %s, %zu values at frame %lld, %ux%u, %.2f s%s\n",
                 plan.title.c_str(), plan.steps.size(), static_cast<long long>(frames - 1),
                 size.width, size.height, seconds, where.c_str());
  }
  return kExitOk;
}

}  // namespace noxrender
