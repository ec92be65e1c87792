/*
 * Writes bindings as marked comment lines and reads them back out of a preset's whole text.
 * ParseMidiMap passes over lines without the prefix, hands the others to ParseBinding and notes a
 * problem for each that fails, so one bad line does not cost the rest. FormatMidiMap must keep
 * writing the form that ParseBinding accepts.
 */
#include "MidiMapText.h"

#include <sstream>

namespace noxlive {
namespace {

// The space belongs to the match, so a bare "#midi" is passed over like other comments.
constexpr const char* kPrefix = "#midi ";

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  const size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool ReadNumber(std::istringstream& words, int lowest, int highest, int* out) {
  std::string word;
  // Three digits at most keep the value under 1000, so it cannot overflow; "007" reads as 7, and a
  // sign fails the digit test.
  if (!(words >> word) || word.empty() || word.size() > 3) return false;
  int value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < lowest || value > highest) return false;
  *out = value;
  return true;
}

bool ParseBinding(const std::string& body, MidiBinding* b) {
  // The first equals sign splits the line, so a name may contain more of them: "CC 7 ch 1 = A=B"
  // maps to "A=B".
  const size_t eq = body.find('=');
  if (eq == std::string::npos) return false;
  b->parameter = Trim(body.substr(eq + 1));
  std::istringstream words(body.substr(0, eq));
  std::string kind, ch, rest;
  if (!(words >> kind)) return false;
  if (kind == "CC") {
    b->control = MidiBinding::Control::kController;
  } else if (kind == "note") {
    b->control = MidiBinding::Control::kNote;
  } else {
    return false;
  }
  if (!ReadNumber(words, 0, 127, &b->number)) return false;
  if (!(words >> ch) || ch != "ch") return false;
  if (!ReadNumber(words, 1, 16, &b->channel)) return false;
  // An extra word before the equals sign spoils the line, as does an empty name.
  return !(words >> rest) && !b->parameter.empty();
}

}  // namespace

std::string FormatMidiMap(const std::vector<MidiBinding>& bindings) {
  if (bindings.empty()) return {};
  std::string text = "# MIDI map of nox-live: CONTROL = PARAMETER\n";
  for (const MidiBinding& b : bindings) {
    text +=
        std::string(kPrefix) + (b.control == MidiBinding::Control::kController ? "CC " : "note ") +
        std::to_string(b.number) + " ch " + std::to_string(b.channel) + " = " + b.parameter + "\n";
  }
  return text;
}

ParsedMidiMap ParseMidiMap(const std::string& presetText) {
  ParsedMidiMap parsed;
  std::istringstream lines(presetText);
  std::string line;
  // Skipped lines are counted too, so a problem names the line as an editor shows it.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.rfind(kPrefix, 0) != 0) continue;
    MidiBinding b;
    if (ParseBinding(trimmed.substr(std::string(kPrefix).size()), &b)) {
      parsed.bindings.push_back(b);
    } else {
      parsed.problems.push_back("line " + std::to_string(number) + " \"" + trimmed +
                                "\" is not a MIDI mapping (#midi CC|note N ch C = NAME); skipped");
    }
  }
  return parsed;
}

}  // namespace noxlive
