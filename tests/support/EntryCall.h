// Runs a call of the plug-in's code as its entry calls run: inside a host state keeper of
// its own, which puts back what the call changed when it returns or throws. Tests that
// call the effect's frame, set-up or tear-down directly go through this.
#pragma once

#include <utility>

#include "base/gl/HostStateKeeper.h"

namespace noxtest {

template <typename Call>
auto AsEntryCall(Call&& call) {
  return ffglex::KeptCall(std::forward<Call>(call));
}

}  // namespace noxtest
