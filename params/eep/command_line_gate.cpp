/*
 * Decides whether one family's parameter file may be written by looking at the cmdLine flags of
 * every other family; the family's own flag does not matter.
 */
#include "params/eep/command_line_gate.h"

namespace trevik {

bool MayWriteFamilyFile(const ParamFamily& family) {
  for (const ParamFamily& other : ParamFamilies())
    if (&other != &family && other.cmdLine) return false;
  return true;
}

}  // namespace trevik
