// An OSC message as nox-live uses it, apart from the library that received it.
#pragma once

#include <string>
#include <vector>

namespace noxlive {

struct OscArgument {
  char type = 'f';      // OSC type tag: f, d, i, h, s, S, T, F, ...
  double number = 0.0;  // numeric and true/false types
  std::string text;     // s and S
  bool IsNumber() const {
    return type == 'f' || type == 'd' || type == 'i' || type == 'h' || type == 'T' || type == 'F';
  }
  bool IsText() const { return type == 's' || type == 'S'; }
};

struct OscMessage {
  std::string path;
  std::vector<OscArgument> arguments;
  double seconds = 0.0;  // when it arrived, on a steady clock
  // Set instead of a path when the packet was not an OSC message at all.
  std::string malformed;
};

}  // namespace noxlive
