#pragma once
#include <string>

namespace trevik::bench {

// Loads a rig into the bound emulated library through its control exports:
// the file `rigFile`, or the rig text `rigText` when no file is given.
// `command` names the subcommand in the error text. False, with the reason
// on stderr, when the library cannot load rigs or refuses this one.
bool LoadBenchRig(const char* command, const std::string& rigFile, const std::string& rigText = {});

}  // namespace trevik::bench
