#include "OpaqueInputAdvice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "FFGLTypes.h"

namespace noxrender {
namespace {

// Nox Tessel's Mask Source, in its option order. A plug-in whose list differs is not
// the one this advice knows about, and gets none.
enum Source { kAlpha, kLumaKey, kLumaKeyDark, kGreenScreen, kBlueScreen, kBackground, kPerson };
const char* const kSourceLabels[] = {
    "Alpha (NoxAlpha)", "Luma Key",   "Luma Key Dark", "Green Screen",
    "Blue Screen",      "Background", "Person"};

// A border this wide (a share of the shorter side) is what the camera sees around a
// performer standing inside the frame.
constexpr double kBorderShare = 0.06;
// "Clearly": most of the border agrees, and a real share of the rest stands out.
constexpr double kMostOfBorder = 0.6;
constexpr double kEvenBorder = 0.8;
constexpr double kSubjectShare = 0.01;
// A key that takes in this much of the picture leaves no outline to speak of; one that
// takes in no more than this finds no subject at all.
constexpr double kWholePicture = 0.97;
constexpr double kNoSubject = 0.005;
// The key level sent when the parameter is missing, and the soft edge's half width for
// a Key Softness (the plug-in's own rule: a fifth of it, never quite 0).
constexpr float kDefaultLevel = 0.12f;
constexpr float kDefaultSoftness = 0.2f;
float HalfWidth(float softness) { return std::max(0.2f * softness, 1e-3f); }

int Luma(const uint8_t* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000; }

// The value below which `share` of the counted pixels lie.
template <size_t N>
int Percentile(const std::array<uint32_t, N>& histogram, double share, int offset = 0) {
  uint64_t total = 0;
  for (uint32_t n : histogram) total += n;
  const double wanted = share * double(total);
  uint64_t seen = 0;
  for (size_t i = 0; i < N; ++i) {
    seen += histogram[i];
    if (double(seen) >= wanted && seen > 0) return int(i) - offset;
  }
  return int(N) - 1 - offset;
}

template <size_t N>
double ShareWhere(const std::array<uint32_t, N>& histogram, int from, int to, int offset = 0) {
  uint64_t total = 0, inside = 0;
  for (size_t i = 0; i < N; ++i) {
    total += histogram[i];
    const int v = int(i) - offset;
    if (v >= from && v <= to) inside += histogram[i];
  }
  return total > 0 ? double(inside) / double(total) : 0.0;
}

// The mean of the key over the counted pixels: what the plug-in's field, which averages
// the key, takes in. `rising` keys take in what lies above the level, the others what
// lies below it.
template <size_t N>
double MeanKey(const std::array<uint32_t, N>& histogram, double level, double edge, bool rising,
               int offset = 0) {
  uint64_t total = 0;
  double sum = 0.0;
  for (size_t i = 0; i < N; ++i) {
    if (histogram[i] == 0) continue;
    const double v = double(int(i) - offset) / 255.0;
    const double t = std::clamp((v - (level - edge)) / (2.0 * edge), 0.0, 1.0);
    const double above = t * t * (3.0 - 2.0 * t);
    sum += double(histogram[i]) * (rising ? above : 1.0 - above);
    total += histogram[i];
  }
  return total > 0 ? sum / double(total) : 0.0;
}

float RoundedLevel(double level) {
  return float(std::round(std::clamp(level, 0.02, 0.98) * 100.0) / 100.0);
}

void Suggest(FrameSurvey* s, const std::array<uint32_t, 256>& borderLuma,
             const std::array<uint32_t, 256>& innerLuma,
             const std::array<uint32_t, 511>& borderGreen,
             const std::array<uint32_t, 511>& borderBlue) {
  const int clearLead = 38;  // 0.15: a screen, not a greenish or bluish wall
  if (ShareWhere(borderGreen, clearLead, 255, 255) >= kMostOfBorder) {
    s->suggestedSource = kSourceLabels[kGreenScreen];
    s->reason = "green backdrop";
    s->suggestedLevel = RoundedLevel(Percentile(borderGreen, 0.5, 255) / 255.0 / 2.0);
    return;
  }
  if (ShareWhere(borderBlue, clearLead, 255, 255) >= kMostOfBorder) {
    s->suggestedSource = kSourceLabels[kBlueScreen];
    s->reason = "blue backdrop";
    s->suggestedLevel = RoundedLevel(Percentile(borderBlue, 0.5, 255) / 255.0 / 2.0);
    return;
  }
  // A surround for a luma key is clearly bright or dark and even: a dim textured stage
  // is neither, and its subject is found by the background key instead.
  const int median = Percentile(borderLuma, 0.5);
  const bool even = ShareWhere(borderLuma, median - 26, median + 26) >= kEvenBorder;
  const int apart = 64;  // 0.25 darker or brighter than the surround
  if (even && median >= 166 && ShareWhere(innerLuma, 0, median - apart) >= kSubjectShare) {
    s->suggestedSource = kSourceLabels[kLumaKeyDark];
    s->reason = "a subject darker than a bright surround";
    // Just below the surround's darker parts, so the whole wall stays outside the edge.
    s->suggestedLevel = RoundedLevel(Percentile(borderLuma, 0.05) / 255.0 - 0.1);
    return;
  }
  if (even && median <= 46 && ShareWhere(innerLuma, median + apart, 255) >= kSubjectShare) {
    s->suggestedSource = kSourceLabels[kLumaKey];
    s->reason = "a subject brighter than a dark surround";
    s->suggestedLevel = RoundedLevel(Percentile(borderLuma, 0.95) / 255.0 + 0.1);
    return;
  }
  if (s->still) {
    // No key is clear from the surround, and a still cannot use the background key: the
    // learned person mask needs neither.
    s->suggestedSource = kSourceLabels[kPerson];
    s->reason =
        "a still picture with no plain surround: Person finds a performer in any picture, "
        "where Background finds what moves against the stage it learns, and nothing in a "
        "still moves";
    return;
  }
  // One frame cannot tell a static camera under steady light from a moving one or a
  // changing light; the background key needs the first, the person mask neither.
  s->suggestedSource = kSourceLabels[kBackground];
  s->reason = "static camera";
  s->otherwise = "with a moving camera, changing light or a busy backdrop, Mask Source \"" +
                 std::string(kSourceLabels[kPerson]) + "\"";
}

const hostkit::ParameterRecord* Named(const std::vector<hostkit::ParameterRecord>& records,
                                      const char* name) {
  for (const auto& r : records) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

bool IsTesselMaskSource(const hostkit::ParameterRecord* r) {
  if (r == nullptr || r->type != ffgl::kTypeOption) return false;
  if (r->elements.size() != std::size(kSourceLabels)) return false;
  for (size_t i = 0; i < r->elements.size(); ++i) {
    if (r->elements[i].name != kSourceLabels[i]) return false;
  }
  return true;
}

// The option chosen by a value as code 8 sends it: the element whose value is nearest.
int OptionOf(const hostkit::ParameterRecord& r, float value) {
  int best = 0;
  for (size_t i = 1; i < r.elements.size(); ++i) {
    if (std::fabs(r.elements[i].value - value) < std::fabs(r.elements[best].value - value))
      best = int(i);
  }
  return best;
}

float ValueOf(const hostkit::ParameterRecord* r, const ParameterValues& run, float fallback) {
  return r != nullptr && r->index < run.size() ? run[r->index] : fallback;
}

// What the source, at this level and softness, makes of the frame (the plug-in's keys:
// a smooth step of the given half width around the level).
enum class KeyOutcome { kFinds, kWholePicture, kNothing, kStillForBackground };

KeyOutcome Outcome(int source, float level, float softness, const FrameSurvey& s) {
  if (s.pixels == 0) return KeyOutcome::kFinds;
  const double edge = double(HalfWidth(softness));
  const auto byteAt = [](double v) { return int(std::floor(v * 255.0)); };
  const auto byteAbove = [](double v) { return int(std::ceil(v * 255.0)); };
  // The key's mean over the picture (a grass or a lit wall half inside the soft edge
  // counts as half), and the share it takes in at all.
  double mean = 0.0, partly = 0.0;
  switch (source) {
    case kAlpha:
      return s.opaque ? KeyOutcome::kWholePicture : KeyOutcome::kFinds;
    case kLumaKey:
      partly = ShareWhere(s.luma, byteAt(level - edge) + 1, 255);
      mean = MeanKey(s.luma, level, edge, true);
      break;
    case kLumaKeyDark:
      partly = ShareWhere(s.luma, 0, byteAbove(level + edge) - 1);
      mean = MeanKey(s.luma, level, edge, false);
      break;
    case kGreenScreen:
      partly = ShareWhere(s.greenLead, -255, byteAbove(level + edge) - 1, 255);
      mean = MeanKey(s.greenLead, level, edge, false, 255);
      break;
    case kBlueScreen:
      partly = ShareWhere(s.blueLead, -255, byteAbove(level + edge) - 1, 255);
      mean = MeanKey(s.blueLead, level, edge, false, 255);
      break;
    case kPerson:
      // The learned mask finds a performer in any picture and nothing on an empty
      // stage: one frame's histograms say nothing against it.
      return KeyOutcome::kFinds;
    default:
      // The background key learns the stage from moving pictures: it cannot be judged
      // from one frame, except that a still never shows it anything.
      return s.still ? KeyOutcome::kStillForBackground : KeyOutcome::kFinds;
  }
  if (mean >= kWholePicture) return KeyOutcome::kWholePicture;
  if (partly <= kNoSubject) return KeyOutcome::kNothing;
  return KeyOutcome::kFinds;
}

std::string LevelText(float level) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", double(level));
  std::string t = text;
  while (t.size() > 1 && t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}

}  // namespace

FrameSurvey SurveyFrame(const Image& straight, bool still) {
  FrameSurvey s;
  s.still = still;
  if (straight.empty()) return s;
  const uint32_t w = straight.width, h = straight.height;
  const uint32_t border =
      std::max<uint32_t>(1, uint32_t(std::lround(kBorderShare * double(std::min(w, h)))));
  std::array<uint32_t, 256> borderLuma{}, innerLuma{};
  std::array<uint32_t, 511> borderGreen{}, borderBlue{};
  s.opaque = true;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = straight.pixel(x, y);
      s.opaque = s.opaque && p[3] == 255;
      const int luma = Luma(p);
      const int green = int(p[1]) - std::max(p[0], p[2]);
      const int blue = int(p[2]) - std::max(p[0], p[1]);
      ++s.luma[size_t(luma)];
      ++s.greenLead[size_t(green + 255)];
      ++s.blueLead[size_t(blue + 255)];
      const bool onBorder = x < border || y < border || x >= w - border || y >= h - border;
      if (onBorder) {
        ++borderLuma[size_t(luma)];
        ++borderGreen[size_t(green + 255)];
        ++borderBlue[size_t(blue + 255)];
      } else {
        ++innerLuma[size_t(luma)];
      }
    }
  }
  s.pixels = uint64_t(w) * h;
  Suggest(&s, borderLuma, innerLuma, borderGreen, borderBlue);
  return s;
}

std::optional<std::string> OpaqueInputAdvice(const std::vector<hostkit::ParameterRecord>& records,
                                             const std::vector<ParameterValues>& runs,
                                             const FrameSurvey& survey, bool commandLine) {
  const hostkit::ParameterRecord* source = Named(records, "Mask_Source");
  const hostkit::ParameterRecord* scope = Named(records, "Scope");
  if (!IsTesselMaskSource(source) || scope == nullptr || !survey.opaque || runs.empty())
    return std::nullopt;
  const auto person = std::find_if(scope->elements.begin(), scope->elements.end(),
                                   [](const auto& e) { return e.name == "Person"; });
  if (person == scope->elements.end()) return std::nullopt;
  const hostkit::ParameterRecord* level = Named(records, "Luma_Key");
  const hostkit::ParameterRecord* softness = Named(records, "Key_Softness");

  // Person scope is itself a body feature (its lines follow the outline); under Full
  // Frame every source is overridden and no key would change anything.
  auto outcomeOf = [&](const ParameterValues& run) {
    return Outcome(OptionOf(*source, ValueOf(source, run, 0.0f)),
                   ValueOf(level, run, kDefaultLevel), ValueOf(softness, run, kDefaultSoftness),
                   survey);
  };
  for (const ParameterValues& run : runs) {
    const bool personScope =
        OptionOf(*scope, ValueOf(scope, run, 0.0f)) == int(person - scope->elements.begin());
    if (!personScope || outcomeOf(run) == KeyOutcome::kFinds) return std::nullopt;
  }

  const int chosen = OptionOf(*source, ValueOf(source, runs.front(), 0.0f));
  const KeyOutcome outcome = outcomeOf(runs.front());
  const std::string chosenLabel = kSourceLabels[chosen];
  const std::string keyAt = "Mask Source \"" + chosenLabel + "\" at Luma Key " +
                            LevelText(ValueOf(level, runs.front(), kDefaultLevel));
  std::string text;
  if (outcome == KeyOutcome::kStillForBackground) {
    text = "the input is opaque and one still picture, so Mask Source \"" + chosenLabel +
           "\", which finds what moves against the stage it learns, finds no subject and the "
           "body features do nothing; try ";
  } else if (outcome == KeyOutcome::kNothing) {
    text = "the input is opaque and " + keyAt +
           " takes in almost no pixel, so the body features find no subject; try ";
  } else if (chosen == kAlpha) {
    text = "the input is opaque, so Mask Source \"" + chosenLabel +
           "\" makes the whole picture the subject and the body features find no outline; try ";
  } else {
    text = "the input is opaque and " + keyAt +
           " takes in nearly every pixel, so it makes the whole picture the subject and the "
           "body features find no outline; try ";
  }
  // What to change: the source, and the level where the footage decides it (the luma
  // keys always; a screen when it is already chosen and only its level is wrong).
  const bool sameSource = survey.suggestedSource == chosenLabel;
  const bool lumaKey = survey.suggestedSource == kSourceLabels[kLumaKey] ||
                       survey.suggestedSource == kSourceLabels[kLumaKeyDark];
  const bool withLevel = survey.suggestedLevel >= 0.0f && (lumaKey || sameSource);
  std::vector<std::pair<std::string, std::string>> changes;
  if (!sameSource) changes.push_back({"Mask Source", survey.suggestedSource});
  if (withLevel) changes.push_back({"Luma Key", LevelText(survey.suggestedLevel)});
  for (size_t i = 0; i < changes.size(); ++i) {
    if (commandLine) {
      text += (i > 0 ? " " : "") + std::string("--set \"") + changes[i].first + "=" +
              changes[i].second + "\"";
    } else {
      text += (i > 0 ? " and " : "") + changes[i].first + " \"" + changes[i].second + "\"";
    }
  }
  std::string reason = survey.reason;
  if (!commandLine && survey.suggestedSource == kSourceLabels[kBackground])
    reason += ": press Learn Background when the stage is empty";
  if (!survey.otherwise.empty()) reason += "; " + survey.otherwise;
  text += " (" + reason + ")";
  return text;
}

}  // namespace noxrender
