/*
 * Settles where frames go before a render starts, then checks that place against the inputs and
 * the files already there. A plan with an empty path passes the second step at once, as there is
 * no file to overwrite.
 */
#include "OutputPlan.h"

#include <unistd.h>

#include "Leftovers.h"
#include "OutputFile.h"
#include "OutputGuard.h"
#include "ToolError.h"

namespace noxrender {

OutputPlan PlanOutput(const Options& options) {
  if (options.rawOut && ::isatty(STDOUT_FILENO)) {
    throw UsageError("--raw-out writes video data; pipe standard output into a program or a file");
  }
  if (options.rawIn.valid() && ::isatty(STDIN_FILENO)) {
    throw UsageError("--raw-in reads video data; pipe frames into standard input");
  }
  OutputPlan plan;
  // Only --raw-out without a named output leaves the path empty; with a name as well, both outputs
  // are made.
  plan.path = options.outDir.empty() && !options.rawOut ? kDefaultOutDir : options.outDir;
  plan.video = plan.path.empty() ? VideoFormat::kNone : VideoFormatFor(plan.path);
  plan.rawOut = options.rawOut;
  plan.premultiplied = options.premultiplied;
  return plan;
}

void GuardOutput(const OutputPlan& plan, const std::vector<std::string>& inputs) {
  if (plan.path.empty()) return;
  if (plan.video != VideoFormat::kNone) {
    CheckOutputFile(inputs, plan.path, OutputKind::kVideo, "nox-render", "--out");
  } else {
    CheckOutputSparesInput(inputs, plan.path);
  }
  ReportLeftovers(plan.path, "nox-render");
}

}  // namespace noxrender
