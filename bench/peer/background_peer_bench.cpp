// Our Background mask source beside the background subtractors a user would otherwise
// reach for: OpenCV's MOG2 and KNN at their defaults (shadows counted as background, no
// clean-up on either side: ours keeps its own 5 x 5 majority, theirs nothing), on the
// same synthetic scenes at 480 x 270 and 15 frames a second. Per scene: IoU with the
// known figure, averaged over the frames that show it after a warm-up second; the share
// of the picture wrongly taken as subject on frames without the figure; and the median
// ms per frame of each (ours with glFinish around its passes). The machine is shared:
// only ratios within one run mean much.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/video/background_segm.hpp>
#include <string>
#include <vector>

#include "HeadlessGL.h"
#include "InputTexture.h"
#include "KeyWork.h"
#include "PeerSetup.h"
#include "SyntheticScenes.h"
#include "host/GLLoader.h"

const char* const peerbench::kName = "background_peer_bench";

namespace {

constexpr int kW = 480;
constexpr int kH = 270;
constexpr double kStep = 1.0 / 15.0;
constexpr double kWarmSeconds = 1.0;

// Quality and cost of one method on one scene.
struct Score {
  double iouSum = 0;
  int iouFrames = 0;
  double stillSum = 0;  // the frames on which the figure stands still
  int stillFrames = 0;
  double falseSum = 0;  // share of the picture taken as subject without a figure
  int emptyFrames = 0;
  std::vector<double> ms;

  // `subject` and `figure` in the same row order.
  void Add(const std::vector<bool>& subject, const std::vector<float>& figure, bool figureShown,
           bool still) {
    size_t both = 0, either = 0, marked = 0;
    for (size_t i = 0; i < subject.size(); ++i) {
      const bool f = figure[i] >= 0.5f;
      both += subject[i] && f;
      either += subject[i] || f;
      marked += subject[i];
    }
    if (figureShown && either > 0) {
      iouSum += double(both) / double(either);
      ++iouFrames;
      if (still) {
        stillSum += double(both) / double(either);
        ++stillFrames;
      }
    } else if (!figureShown) {
      falseSum += double(marked) / double(subject.size());
      ++emptyFrames;
    }
  }
  double IoU() const { return iouFrames ? iouSum / iouFrames : 0.0; }
  double StillIoU() const { return stillFrames ? stillSum / stillFrames : 0.0; }
  double FalseShare() const { return emptyFrames ? falseSum / emptyFrames : 0.0; }
  double MedianMs() {
    if (ms.empty()) return 0.0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
};

// The frame as 8-bit BGR, top row first (OpenCV's order), and as RGBA8 in GL order.
void Convert(const hostkit::SceneFrame& f, cv::Mat* bgr, std::vector<uint8_t>* rgba) {
  *bgr = cv::Mat(f.height, f.width, CV_8UC3);
  rgba->resize(size_t(f.width) * size_t(f.height) * 4);
  for (int y = 0; y < f.height; ++y) {
    uint8_t* row = bgr->ptr<uint8_t>(f.height - 1 - y);
    for (int x = 0; x < f.width; ++x) {
      const size_t i = size_t(y) * size_t(f.width) + size_t(x);
      for (int k = 0; k < 4; ++k)
        (*rgba)[i * 4 + size_t(k)] = cv::saturate_cast<uint8_t>(f.rgba[i * 4 + size_t(k)] * 255.0f);
      row[x * 3 + 0] = (*rgba)[i * 4 + 2];
      row[x * 3 + 1] = (*rgba)[i * 4 + 1];
      row[x * 3 + 2] = (*rgba)[i * 4 + 0];
    }
  }
}

// Foreground (255) of a subtractor's mask, in GL row order; shadows (127) are background.
std::vector<bool> Foreground(const cv::Mat& mask) {
  std::vector<bool> out(size_t(mask.rows) * size_t(mask.cols));
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* row = mask.ptr<uint8_t>(mask.rows - 1 - y);
    for (int x = 0; x < mask.cols; ++x)
      out[size_t(y) * size_t(mask.cols) + size_t(x)] = row[x] > 200;
  }
  return out;
}

}  // namespace

int main() {
  const auto context = peerbench::Start();
  std::string error;
  std::printf(
      "\n%dx%d at 15 frames/s. IoU: mean over frames showing the figure after %.0f s; still: "
      "the same over the frames it stands still; false: share of the picture taken as subject "
      "on frames without it; ms: median per frame\n",
      kW, kH, kWarmSeconds);
  std::printf("  %-28s %6s | %-25s | %-25s | %-25s\n", "scene", "frames", "ours (Background)",
              "MOG2", "KNN");
  std::printf("  %-28s %6s", "", "");
  for (int k = 0; k < 3; ++k) std::printf(" | %-5s %-5s %-5s %5s", "IoU", "still", "false", "ms");
  std::printf("\n");

  for (const hostkit::Scene& scene : hostkit::Scenes()) {
    const bool endless = scene.timeline.gone > 1e6;
    const double seconds = endless ? 12.0 : scene.timeline.gone + 1.0;
    const int frames = int(seconds / kStep);

    fieldbench::KeyWork ours;
    if (!ours.Init(kW, kH)) peerbench::Fail("key set-up");
    auto mog2 = cv::createBackgroundSubtractorMOG2();
    auto knn = cv::createBackgroundSubtractorKNN();
    Score scores[3];
    cv::Mat bgr, fg;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < frames; ++i) {
      const hostkit::SceneFrame f = hostkit::RenderScene(scene, kW, kH, i, kStep);
      Convert(f, &bgr, &rgba);
      auto texture = hostkit::InputTexture::FromRGBA8(kW, kH, rgba.data(), &error);
      if (!texture) peerbench::Fail(error);
      const bool counted = i * kStep >= kWarmSeconds;
      const bool shown = hostkit::FigureInPicture(scene, i * kStep);
      const bool still = shown && !hostkit::FigureMoving(scene, i * kStep);

      const fieldbench::KeyTimes t = ours.Frame(MaskMode::kBackground, texture->id(), float(kStep));
      if (counted) {
        const std::vector<float> r = ours.MaskR();
        std::vector<bool> subject(r.size());
        for (size_t k = 0; k < r.size(); ++k) subject[k] = r[k] >= 0.5f;
        scores[0].Add(subject, f.figure, shown, still);
        scores[0].ms.push_back(t.background + t.maskField);
      }
      cv::Ptr<cv::BackgroundSubtractor> peers[2] = {mog2, knn};
      for (int p = 0; p < 2; ++p) {
        const double t0 = fieldbench::Seconds();
        peers[p]->apply(bgr, fg);
        const double ms = 1000.0 * (fieldbench::Seconds() - t0);
        if (!counted) continue;
        scores[1 + p].Add(Foreground(fg), f.figure, shown, still);
        scores[1 + p].ms.push_back(ms);
      }
    }
    ours.Release();
    std::printf("  %-28s %6d", scene.name, frames);
    for (Score& s : scores) {
      if (s.iouFrames)
        std::printf(" | %.3f %.3f", s.IoU(), s.StillIoU());
      else
        std::printf(" |   -     -  ");
      std::printf(" %.3f %5.2f", s.FalseShare(), s.MedianMs());
    }
    std::printf("\n");
  }
  return 0;
}
