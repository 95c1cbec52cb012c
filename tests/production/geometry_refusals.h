#pragma once
// The controller signatures and flash presets of the emulated rig, and the
// refusals a flow calls for on them: every other disk is produced ("OK").
#include <set>
#include <string>
#include <vector>

namespace trevik::test {

// The identification table: each signature range, and one signature of each
// "any other digit" row.
extern const std::vector<std::string> kSignatures;
// Every flash preset of the rig.
extern const std::vector<std::string> kPresets;

struct Refusal {
  std::set<std::string> controllers;
  std::set<std::string> presets;
  std::set<int> chips;
  std::string status;
  std::string reason;
};

// The refusal a disk of `controller` on `preset` with `chips` chips gets, or
// null when its flow produces it.
const Refusal* RefusalFor(const std::string& controller, const std::string& preset, int chips);

}  // namespace trevik::test
