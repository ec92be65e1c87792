/*
 * Turns text typed for a plug-in parameter into the number or string to send, and prints a
 * plug-in's table. ReadParameterTable queries the library once into records; ParameterTable then
 * owns such records and answers lookups from them without asking the plug-in again. A setting goes
 * through Find to its record and then through Resolve, which branches on the record's type. Text
 * holding '@' goes on to ResolveRamp, which calls Resolve once more for each keyframe's value, so
 * single values and keyframes obey the same rules. Bad input from the person throws UsageError,
 * and a plug-in that fails a required query throws ToolError.
 */
#include "Parameters.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "FFGLTypes.h"
#include "ToolError.h"

namespace noxrender {
namespace {

// Lower case, "_" as a space, runs of spaces as one, no spaces at the ends.
std::string Normalised(const std::string& text) {
  // A separator only sets a flag, and the space is written just before the next ordinary
  // character. Leading separators find `out` still empty and trailing ones are never flushed, so "
  // Mask__Source " becomes "mask source", and text made only of separators becomes empty.
  std::string out;
  bool space = false;
  for (char c : text) {
    // The ctype functions are undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '_' || std::isspace(u)) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(char(std::tolower(u)));
  }
  return out;
}

// %g keeps six significant digits and drops trailing zeros, so 0.1f widened to double still prints
// as 0.1. The result is for reading and may not parse back to the same value.
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

bool IsOption(const hostkit::ParameterRecord& r) { return r.type == ffgl::kTypeOption; }

// The numbers listed are positions in the list, the same ones FindOptionIndex accepts, and not the
// values stored with the elements.
std::string OptionList(const hostkit::ParameterRecord& r) {
  std::string out;
  for (size_t i = 0; i < r.elements.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(i) + " \"" + r.elements[i].name + "\"";
  }
  return out;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Each result is a string literal, so callers may keep the pointer; a type code with no case here
// still gets a printable word.
const char* ParameterTypeName(int32_t type) {
  switch (type) {
    case ffgl::kTypeBoolean:
      return "boolean";
    case ffgl::kTypeEvent:
      return "event";
    case ffgl::kTypeRed:
      return "red";
    case ffgl::kTypeGreen:
      return "green";
    case ffgl::kTypeBlue:
      return "blue";
    case ffgl::kTypeStandard:
      return "standard";
    case ffgl::kTypeOption:
      return "option";
    case ffgl::kTypeBuffer:
      return "buffer";
    case ffgl::kTypeFile:
      return "file";
    case ffgl::kTypeText:
      return "text";
    case ffgl::kTypeHue:
      return "hue";
    case ffgl::kTypeSaturation:
      return "saturation";
    case ffgl::kTypeBrightness:
      return "brightness";
    case ffgl::kTypeAlpha:
      return "alpha";
    default:
      return "other";
  }
}

std::vector<hostkit::ParameterRecord> ReadParameterTable(const hostkit::PluginLibrary& library,
                                                         void* instance) {
  using hostkit::PluginLibrary;
  const uint64_t count = library.ParameterCount();
  if (PluginLibrary::IsFail(count)) {
    throw ToolError("the plug-in cannot count its parameters (code 4 answered FAIL)");
  }
  // Bounds the loop against an absurd count and makes the narrowing to uint32_t below lossless.
  if (count > 4096) throw ToolError("the plug-in claims " + std::to_string(count) + " parameters");
  std::vector<hostkit::ParameterRecord> records;
  for (uint32_t i = 0; i < uint32_t(count); ++i) {
    hostkit::ParameterRecord r;
    r.index = i;
    const char* name = PluginLibrary::AsText(library.ParameterName(i));
    if (name == nullptr) {
      throw ToolError("the plug-in gives parameter " + std::to_string(i) + " no name (code 5)");
    }
    r.name = name;
    const uint64_t type = library.ParameterType(i);
    if (PluginLibrary::IsFail(type)) {
      throw ToolError("the plug-in gives parameter " + r.name + " no type (code 15)");
    }
    r.type = int32_t(type);
    // The answer is one 64-bit word whose reading depends on the type: a pointer to characters for
    // text types, a float otherwise. That is why the type is fetched first. A failed numeric
    // default leaves the record's own initial value in place.
    const uint64_t def = library.ParameterDefault(i);
    if (ffgl::IsTextType(r.type)) {
      const char* text = PluginLibrary::AsText(def);
      r.defaultText = text ? text : "";
    } else if (!PluginLibrary::IsFail(def)) {
      r.defaultValue = PluginLibrary::AsFloat(def);
    }
    // The range is taken as a pair or not at all: a failed query or a non-finite end keeps the
    // record's initial min and max. NaN ends would defeat the comparisons in Resolve. A reversed
    // range is stored as reported and put in order there.
    float lo = 0.0f, hi = 1.0f;
    if (library.Range(i, &lo, &hi) == ffgl::kSuccess && std::isfinite(lo) && std::isfinite(hi)) {
      r.min = lo;
      r.max = hi;
    }
    if (r.type == ffgl::kTypeOption) {
      const uint64_t elements = library.ElementCount(i, instance);
      // A failed count ends the loop before its first pass, leaving the option without elements,
      // which FindOptionIndex later rejects. The 4096 limit stops a huge count from running on.
      for (uint32_t e = 0; !PluginLibrary::IsFail(elements) && e < elements && e < 4096; ++e) {
        const char* label = PluginLibrary::AsText(library.ElementName(i, e, instance));
        const uint64_t value = library.ElementValue(i, e, instance);
        hostkit::ParameterRecord::Element element;
        // An element with neither label nor value is still selectable: at position 2 it is named
        // "2" and has the value 2.0.
        element.name = label ? label : std::to_string(e);
        element.value = PluginLibrary::IsFail(value) ? float(e) : PluginLibrary::AsFloat(value);
        r.elements.push_back(element);
      }
    }
    if (instance != nullptr) r.displayName = library.ParameterDisplayNameText(instance, i);
    records.push_back(std::move(r));
  }
  return records;
}

// Returns a position in r.elements; the caller looks up the value there. The exact pass comes
// first so that labels differing only in case can each be reached, and labels come before numbers
// so that an option labelled "2" wins over the one at position 2.
size_t FindOptionIndex(const hostkit::ParameterRecord& r, const std::string& text) {
  if (r.elements.empty()) {
    throw UsageError("option parameter " + Quoted(r.name) + " has no options to choose from");
  }
  for (size_t k = 0; k < r.elements.size(); ++k) {
    if (r.elements[k].name == text) return k;
  }
  const std::string wanted = Normalised(text);
  // An empty string is a prefix of every label, so without this stop the prefix search below would
  // fit all of them. Text such as "_" also ends here unless it is itself a label.
  if (wanted.empty()) {
    throw UsageError("parameter " + Quoted(r.name) + " needs an option; options: " + OptionList(r));
  }
  for (size_t k = 0; k < r.elements.size(); ++k) {
    if (Normalised(r.elements[k].name) == wanted) return k;
  }
  double v = 0.0;
  // Text that parses as a number is settled here and never tried as a prefix: with three options,
  // "5" is an error even if a label starts with 5. "1.5" is refused rather than truncated, and the
  // bounds are tested before the conversion to size_t.
  if (ParseFiniteNumber(text, &v)) {
    if (v == std::floor(v) && v >= 0.0 && v < double(r.elements.size())) return size_t(v);
    throw UsageError("parameter " + Quoted(r.name) + " has no option " + text +
                     "; options: " + OptionList(r));
  }
  std::vector<size_t> fits;
  for (size_t k = 0; k < r.elements.size(); ++k) {
    // compare looks at no more than the first wanted.size() characters, so a label shorter than
    // the text cannot match. Both sides are normalised, so "luma_k" fits "Luma Key".
    if (Normalised(r.elements[k].name).compare(0, wanted.size(), wanted) == 0) fits.push_back(k);
  }
  if (fits.size() == 1) return fits.front();
  if (fits.size() > 1) {
    std::string names;
    for (size_t i = 0; i < fits.size(); ++i) {
      // Three fits read as "A", "B" and "C": a comma between names, and "and" before the last.
      names += (i == 0                 ? ""
                : i + 1 == fits.size() ? " and "
                                       : ", ") +
               Quoted(r.elements[fits[i]].name);
    }
    throw UsageError("option " + Quoted(text) + " of parameter " + Quoted(r.name) +
                     " is ambiguous: it fits " + names);
  }
  throw UsageError("parameter " + Quoted(r.name) + " has no option " + Quoted(text) +
                   "; options: " + OptionList(r));
}

ParameterTable::ParameterTable(std::vector<hostkit::ParameterRecord> records)
    : records_(std::move(records)) {}

std::string ParameterTable::NameList() const {
  std::string out;
  for (const auto& r : records_) {
    if (!out.empty()) out += ", ";
    out += r.name;
    if (!r.displayName.empty() && r.displayName != r.name) out += " (" + r.displayName + ")";
  }
  return out.empty() ? "(the plug-in has no parameters)" : out;
}

// Whole passes run in order of strictness, so an exact name late in the table beats a display name
// early in it. The exact passes return the first hit; only the loose pass looks on for a second
// record and reports ambiguity. The reference points into records_, so the table must outlive it.
const hostkit::ParameterRecord& ParameterTable::Find(const std::string& name) const {
  for (const auto& r : records_) {
    if (r.name == name) return r;
  }
  for (const auto& r : records_) {
    if (!r.displayName.empty() && r.displayName == name) return r;
  }
  const std::string wanted = Normalised(name);
  const hostkit::ParameterRecord* match = nullptr;
  for (const auto& r : records_) {
    // Both names are tested in one condition, so a record whose name and display name normalise
    // alike counts as a single match.
    if (Normalised(r.name) == wanted ||
        (!r.displayName.empty() && Normalised(r.displayName) == wanted)) {
      if (match != nullptr && match != &r) {
        throw UsageError("parameter name " + Quoted(name) + " is ambiguous: it fits " +
                         Quoted(match->name) + " and " + Quoted(r.name));
      }
      match = &r;
    }
  }
  if (match == nullptr) {
    throw UsageError("unknown parameter " + Quoted(name) + "; valid names: " + NameList());
  }
  return *match;
}

float ResolvedSetting::ValueAt(double seconds) const {
  if (ramp.empty()) return value;
  // With the time up to the first keyframe handled here, the loop can start at 1 and rely on
  // a.seconds < seconds.
  if (seconds <= ramp.front().seconds) return ramp.front().value;
  for (size_t k = 1; k < ramp.size(); ++k) {
    const Keyframe& a = ramp[k - 1];
    const Keyframe& b = ramp[k];
    // A time equal to a keyframe's belongs to the segment after it, so a stepping parameter
    // changes exactly at the keyframe.
    if (seconds >= b.seconds) continue;
    if (steps) return a.value;
    // The divisor is above zero because ResolveRamp accepts only strictly rising times. For
    // 0@0,1@2 at 0.5 s, t is 0.25 and the value 0.25; a stepping parameter would still give 0.
    const double t = (seconds - a.seconds) / (b.seconds - a.seconds);
    return float(double(a.value) + (double(b.value) - double(a.value)) * t);
  }
  return ramp.back().value;
}

ResolvedSetting ParameterTable::Resolve(const ParameterSetting& setting,
                                        std::vector<std::string>* warnings) const {
  const hostkit::ParameterRecord& r = Find(setting.name);
  ResolvedSetting out;
  out.index = r.index;
  const std::string& text = setting.value;
  // Text types are excluded so that an '@' in a string or file name stays literal. This must
  // precede the type branches below, which expect a single value.
  if (!ffgl::IsTextType(r.type) && text.find('@') != std::string::npos) {
    return ResolveRamp(r, text, warnings);
  }

  if (ffgl::IsTextType(r.type)) {
    out.isText = true;
    out.text = text;
    out.shown = r.name + " = " + Quoted(text);
    return out;
  }
  if (r.type == ffgl::kTypeBuffer) {
    throw UsageError("parameter " + Quoted(r.name) +
                     " is a buffer parameter and cannot be set from the command line");
  }
  if (IsOption(r)) {
    // The text may be a label or a position, but what is sent is the element's value: if position
    // 1 holds 0.5, 0.5 is sent while the message shows (1).
    const size_t k = FindOptionIndex(r, text);
    out.value = r.elements[k].value;
    out.shown = r.name + " = " + r.elements[k].name + " (" + std::to_string(k) + ")";
    return out;
  }

  double v = 0.0;
  std::string lower = Normalised(text);
  const bool boolean = r.type == ffgl::kTypeBoolean || r.type == ffgl::kTypeEvent;
  // The words work only for on/off and event types; "1" or "0" falls through to the number parser
  // and is range-checked like other numbers.
  if (boolean && (lower == "on" || lower == "true" || lower == "yes")) {
    v = 1.0;
  } else if (boolean && (lower == "off" || lower == "false" || lower == "no")) {
    v = 0.0;
  } else if (!ParseFiniteNumber(text, &v)) {
    throw UsageError("parameter " + Quoted(r.name) + " takes a number from " + Number(r.min) +
                     " to " + Number(r.max) + ", not " + Quoted(text));
  }
  // Compared as the float that is sent, so "0.1" is inside a range that starts at
  // the float nearest 0.1.
  float value = float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
  // std::clamp needs its low end no greater than its high end, and the plug-in may report them
  // reversed. In a range of 0 to 1, 1.5 becomes 1 with a warning; when `warnings` is null the
  // value is clamped silently.
  const float lo = std::min(r.min, r.max);
  const float hi = std::max(r.min, r.max);
  if (value < lo || value > hi) {
    value = std::clamp(value, lo, hi);
    if (warnings) {
      warnings->push_back(r.name + "=" + text + " is outside its range " + Number(lo) + " to " +
                          Number(hi) + "; using " + Number(value));
    }
  }
  out.value = value;
  out.shown = r.name + " = " + Number(out.value);
  return out;
}

// Cuts the text at commas and each piece at its last '@'. For "0@0, 1@2" the pieces are "0@0" and
// " 1@2", giving value 0 at 0 s and 1 at 2 s. Cutting at an '@' leaves fewer of them in the value,
// so the mutual recursion with Resolve ends.
ResolvedSetting ParameterTable::ResolveRamp(const hostkit::ParameterRecord& r,
                                            const std::string& text,
                                            std::vector<std::string>* warnings) const {
  const std::string usage = "bad value " + Quoted(text) + " for " + Quoted(r.name) +
                            ": keyframes are VALUE@SECONDS,VALUE@SECONDS,... with rising times";
  ResolvedSetting out;
  out.index = r.index;
  out.steps = IsOption(r) || r.type == ffgl::kTypeBoolean || r.type == ffgl::kTypeEvent;
  size_t begin = 0;
  for (;;) {
    const size_t comma = text.find(',', begin);
    const std::string key =
        text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    const size_t at = key.rfind('@');
    // An empty piece, as a trailing or doubled comma leaves, has no '@' and is rejected here.
    if (at == std::string::npos) throw UsageError(usage);
    std::string value = key.substr(0, at), when = key.substr(at + 1);
    auto trim = [](std::string s) {
      while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
      while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
      return s;
    };
    value = trim(value);
    when = trim(when);
    double seconds = 0.0;
    if (value.empty() || !ParseFiniteNumber(when, &seconds) || seconds < 0.0) {
      throw UsageError(usage);
    }
    // Equal times are refused as well as falling ones, since ValueAt divides by the gap between
    // neighbouring keyframes.
    if (!out.ramp.empty() && seconds <= out.ramp.back().seconds) {
      throw UsageError(usage + "; " + when + " s does not come after " +
                       Number(out.ramp.back().seconds) + " s");
    }
    // Going through Resolve gives each keyframe the option lookup, on/off words and range clamp of
    // a single value. Each clamped keyframe adds its own warning, and a buffer parameter is
    // refused here.
    const ResolvedSetting one = Resolve(ParameterSetting{r.name, value}, warnings);
    out.ramp.push_back({seconds, one.value});
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  // The loop ends only after adding a keyframe or by throwing, so the ramp has a front.
  out.value = out.ramp.front().value;
  out.shown = r.name + " = " + text;
  return out;
}

std::string DescribePlugin(const hostkit::PluginLibrary& library,
                           const std::vector<hostkit::ParameterRecord>& records) {
  std::ostringstream s;
  const ffgl::PluginInfoBlock* info = library.Info();
  const ffgl::PluginExtendedInfoBlock* ext = library.ExtendedInfo();
  // Copies a fixed-width field that may fill its whole width with no terminator; streaming it as a
  // C string could read past its end.
  auto fixed = [](const char* p, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && p[i] != '\0'; ++i) out.push_back(p[i]);
    return out;
  };
  s << "Plug-in          " << library.path() << "\n";
  if (info != nullptr) {
    const char* type = info->pluginType == 0   ? "effect"
                       : info->pluginType == 1 ? "source"
                       : info->pluginType == 2 ? "mixer"
                                               : "unknown";
    s << "ID               " << fixed(info->uniqueId, 4) << "\n";
    s << "Name             " << fixed(info->name, 16) << "\n";
    s << "API version      " << info->apiMajor << "." << info->apiMinor << "\n";
    if (ext != nullptr) {
      s << "Plug-in version  " << ext->pluginMajor << "." << ext->pluginMinor << "\n";
      if (ext->description != nullptr && ext->description[0] != '\0') {
        s << "Description      " << ext->description << "\n";
      }
      if (ext->about != nullptr && ext->about[0] != '\0')
        s << "About            " << ext->about << "\n";
    }
    s << "Type             " << type << " (" << info->pluginType << ")\n";
  }
  s << "\nParameters (" << records.size() << ")\n";
  // The starting widths are the lengths of the headings "Name" and "Display name", so a column is
  // never narrower than its title.
  size_t nameWidth = 4, displayWidth = 12;
  for (const auto& r : records) {
    nameWidth = std::max(nameWidth, r.name.size());
    displayWidth = std::max(displayWidth, r.displayName.size());
  }
  auto pad = [](std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
  };
  s << pad("  #", 5) << "  " << pad("Name", nameWidth) << "  " << pad("Display name", displayWidth)
    << "  " << pad("Type", 10) << "  " << pad("Default", 20) << "  Range or options\n";
  for (const auto& r : records) {
    std::string def, range;
    if (ffgl::IsTextType(r.type)) {
      def = Quoted(r.defaultText);
      range = "text";
    } else if (IsOption(r)) {
      const long k = std::lround(r.defaultValue);
      def = Number(r.defaultValue);
      // The label is added only if the rounded default lies inside the list; otherwise the bare
      // number stands.
      if (k >= 0 && size_t(k) < r.elements.size()) def += " (" + r.elements[size_t(k)].name + ")";
      range = OptionList(r);
    } else {
      def = Number(r.defaultValue);
      range = Number(r.min) + " to " + Number(r.max);
    }
    std::string index = std::to_string(r.index);
    // Right-aligns the index to three characters, so 7 lines up under the heading's #. The size
    // test keeps the unsigned subtraction from wrapping for an index of four digits.
    s << pad(std::string(index.size() < 3 ? 3 - index.size() : 0, ' ') + index, 5) << "  "
      << pad(r.name, nameWidth) << "  " << pad(r.displayName, displayWidth) << "  "
      << pad(ParameterTypeName(r.type), 10) << "  " << pad(def, 20) << "  " << range << "\n";
  }
  s << "\nSet with --set NAME=VALUE, or over the output's time with --set\n"
       "NAME=V0@T0,V1@T1,... (T in seconds, rising; straight lines between keyframes,\n"
       "options and on/off values switch at each keyframe), e.g. --set \"Mix=0@0,1@2\"\n";
  return s.str();
}

}  // namespace noxrender
