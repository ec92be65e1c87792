#include "TesselParameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PluginLibrary.h"
#include "ToolRun.h"

namespace noxtools {

const noxrender::ParameterTable& TesselParameterTable() {
  // Kept for the whole program: the table refers to the library's records.
  static const noxrender::ParameterTable* table = [] {
    std::string error;
    static std::shared_ptr<hostkit::PluginLibrary> library =
        hostkit::PluginLibrary::Load(TesselPluginPath(), &error);
    EXPECT_TRUE(library) << error;
    return new noxrender::ParameterTable(noxrender::ReadParameterTable(*library, nullptr));
  }();
  return *table;
}

}  // namespace noxtools
