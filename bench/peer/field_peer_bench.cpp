// Our field work beside the optical flow a user would otherwise pick for body motion:
// OpenCV's DIS flow (ultrafast and fast presets) and Farneback, on the same synthetic
// frame pairs at the field size, one run. Figures are ms per frame pair and ratios to
// DIS fast; the machine is shared, so only ratios within one run mean much.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <string>
#include <vector>

#include "FieldWork.h"
#include "HeadlessGL.h"
#include "InputTexture.h"
#include "PeerSetup.h"
#include "host/GLLoader.h"

const char* const peerbench::kName = "field_peer_bench";

namespace {

constexpr int kW = 480;
constexpr int kH = 270;
constexpr int kFrames = 16;
constexpr int kWarm = 3;

// Luma of the premultiplied colour, as our passes take it.
cv::Mat Grey(const std::vector<uint8_t>& rgba) {
  cv::Mat grey(kH, kW, CV_8UC1);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * kW + size_t(x)) * 4];
      grey.at<uint8_t>(y, x) =
          cv::saturate_cast<uint8_t>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
  }
  return grey;
}

// Mean ms of one call per frame pair (i, i + 1) after kWarm untimed pairs.
double PairMs(const std::vector<cv::Mat>& frames,
              const std::function<void(const cv::Mat&, const cv::Mat&)>& flow) {
  double total = 0.0;
  for (int i = 0; i < kWarm + kFrames; ++i) {
    const cv::Mat& a = frames[size_t(i) % frames.size()];
    const cv::Mat& b = frames[size_t(i + 1) % frames.size()];
    const double t0 = fieldbench::Seconds();
    flow(a, b);
    if (i >= kWarm) total += fieldbench::Seconds() - t0;
  }
  return 1000.0 * total / kFrames;
}

}  // namespace

int main() {
  const auto context = peerbench::Start();
  std::string error;

  std::vector<std::vector<uint8_t>> pictures;
  std::vector<std::unique_ptr<hostkit::InputTexture>> textures;
  std::vector<cv::Mat> grey;
  for (int i = 0; i < 8; ++i) {
    pictures.push_back(fieldbench::FigureFrame(kW, kH, i));
    textures.push_back(hostkit::InputTexture::FromRGBA8(kW, kH, pictures.back().data(), &error));
    if (!textures.back()) peerbench::Fail(error);
    grey.push_back(Grey(pictures.back()));
  }

  // Ours: one frame of field work takes the new frame against the state of the last.
  fieldbench::FieldWork work;
  if (!work.Init(kW, kH)) peerbench::Fail("field work set-up");
  for (int i = 0; i < kWarm; ++i) work.Frame(textures[size_t(i)]->id());
  fieldbench::PassTimes ours;
  for (int i = 0; i < kFrames; ++i)
    ours.Add(work.Frame(textures[size_t(kWarm + i) % textures.size()]->id()));
  ours.Scale(1.0 / kFrames);
  work.Release();

  cv::Mat flow;
  auto ultrafast = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_ULTRAFAST);
  auto fast = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_FAST);
  const double disUltrafast =
      PairMs(grey, [&](const cv::Mat& a, const cv::Mat& b) { ultrafast->calc(a, b, flow); });
  const double disFast =
      PairMs(grey, [&](const cv::Mat& a, const cv::Mat& b) { fast->calc(a, b, flow); });
  const double farneback = PairMs(grey, [&](const cv::Mat& a, const cv::Mat& b) {
    cv::calcOpticalFlowFarneback(a, b, flow, 0.5, 3, 15, 3, 5, 1.2, 0);
  });

  std::printf("\n%dx%d, ms per frame pair (mean of %d), ratio to DIS fast:\n", kW, kH, kFrames);
  auto row = [&](const char* name, double ms) {
    std::printf("  %-44s %8.2f ms  %6.2fx\n", name, ms, ms / disFast);
  };
  row("ours: mask + motion + physics", ours.Now());
  row("  input pass: raw mask and motion", ours.inputPass);
  row("  mask blurs and smoothing", ours.maskBlurs);
  row("  physics: signal pass", ours.physicsSignal);
  row("  physics: window and state pass", ours.physics - ours.physicsSignal);
  row("ours before (separate filtered passes, two physics stages)", ours.Before());
  row("  mask passes before", ours.referenceMask);
  row("  motion pass before", ours.referenceMotion);
  row("  physics before", ours.referencePhysics);
  row("OpenCV DIS, PRESET_ULTRAFAST", disUltrafast);
  row("OpenCV DIS, PRESET_FAST", disFast);
  row("OpenCV Farneback (0.5, 3 levels, 15, 3, 5, 1.2)", farneback);
  std::printf("field work now %.1fx faster than before; physics %.1fx\n",
              ours.Before() / ours.Now(), ours.referencePhysics / ours.physics);
  return 0;
}
