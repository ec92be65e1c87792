// Parameters as a person names them on the command line, turned into what the host
// sends with code 8; and the printed description of a plug-in (--info).
#pragma once

#include <string>
#include <vector>

#include "Options.h"
#include "ParameterRecord.h"
#include "PluginLibrary.h"

namespace noxrender {

// A value a parameter reaches at a time of the output.
struct Keyframe {
  double seconds = 0.0;
  float value = 0.0f;
};

// One --set, resolved against the plug-in's parameter table.
struct ResolvedSetting {
  uint32_t index = 0;
  bool isText = false;
  float value = 0.0f;  // numeric and option parameters: the value code 8 sends (a
                       // ramp's first)
  std::string text;    // text and file parameters
  std::string shown;   // "Material = Sparks (9)", for messages
  // "V0@T0,V1@T1,...": the value moves over the output's time, in keyframe order;
  // empty for a value that stays.
  std::vector<Keyframe> ramp;
  bool steps = false;  // options, on/off and events jump at each keyframe

  // The value at `seconds` of the output: the first keyframe's before it, the last
  // one's after it, in between a straight line (or the earlier keyframe's where the
  // parameter steps).
  float ValueAt(double seconds) const;
};

class ParameterTable {
 public:
  explicit ParameterTable(std::vector<hostkit::ParameterRecord> records);

  const std::vector<hostkit::ParameterRecord>& records() const { return records_; }

  // The record a name stands for: the exact name, else the exact display name, else
  // either of them ignoring letter case and treating "_" as a space. Throws a usage
  // error listing the valid names when nothing (or more than one record) matches.
  const hostkit::ParameterRecord& Find(const std::string& name) const;

  // Turns the value text into the value to send. Option parameters take what
  // FindOptionIndex takes; numeric ones a number, clamped into the parameter's range
  // with a warning appended to *warnings; boolean ones also on/off. Any of them may
  // instead take keyframes "V0@T0,V1@T1,..." (T in seconds, rising). Throws a usage
  // error for a value that fits none of these.
  ResolvedSetting Resolve(const ParameterSetting& setting,
                          std::vector<std::string>* warnings) const;

  // "Size, Depth, ..." (display names in brackets where they differ).
  std::string NameList() const;

 private:
  ResolvedSetting ResolveRamp(const hostkit::ParameterRecord& record, const std::string& text,
                              std::vector<std::string>* warnings) const;

  std::vector<hostkit::ParameterRecord> records_;
};

const char* ParameterTypeName(int32_t type);

// The option of an option parameter that `text` names, shared by every place a
// person types one (--set, presets, --sweep, OSC messages): the label itself, else
// the label ignoring letter case, else an option number inside the list, else the
// one label that starts with the text ignoring case ("alpha" for "Alpha (NoxAlpha)").
// Throws a usage error listing the labels for a number outside the list, a prefix
// that fits several labels (naming them) or a text that fits none.
size_t FindOptionIndex(const hostkit::ParameterRecord& record, const std::string& text);

// The plug-in's parameter table as a host reads it. Only the count, names and types
// are required; a plug-in that leaves the other queries unanswered (as some older
// FFGL 2 plug-ins do) gets the standard fallbacks: range 0 to 1, no options, no
// display name. Display names need an instance (null: none). Throws ToolError.
std::vector<hostkit::ParameterRecord> ReadParameterTable(const hostkit::PluginLibrary& library,
                                                         void* instance);

// The --info text: identity block and parameter table.
std::string DescribePlugin(const hostkit::PluginLibrary& library,
                           const std::vector<hostkit::ParameterRecord>& records);

}  // namespace noxrender
