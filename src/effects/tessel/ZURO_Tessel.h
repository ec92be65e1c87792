#pragma once

#include "framework/FXBase.h"

// "Nox Tessel": square cells split recursively into rectangles, each showing a zoomed
// and shifted copy of the input, with light lines along the cuts on the subject.
class ZURO_Tessel : public FXBase {
 public:
  ZURO_Tessel();
  ~ZURO_Tessel() override = default;
};
