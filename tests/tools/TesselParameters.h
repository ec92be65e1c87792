// The real plug-in's parameter table, read once per test program, for tests of how
// typed values resolve against its names, ranges and labels.
#pragma once

#include "Parameters.h"

namespace noxtools {

const noxrender::ParameterTable& TesselParameterTable();

}  // namespace noxtools
