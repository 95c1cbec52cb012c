#pragma once
#include "params/eep/param_families.h"

namespace trevik {

// A family's parameter file may be written unless another family's file
// came from the command line: a program started for one family writes no
// other family's file.
bool MayWriteFamilyFile(const ParamFamily& family);

}  // namespace trevik
