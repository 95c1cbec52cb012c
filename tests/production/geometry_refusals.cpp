#include "tests/production/geometry_refusals.h"

namespace trevik::test {

const std::vector<std::string> kSignatures = {
    "Vtq1", "Vtq2", "Vtq3", "Vtq4", "Vtq9",                                  // QD426
    "QD00", "QD01", "QD02", "QD03", "QD04", "QD05", "QD06", "QD07",          // QD421 (QD00 and QD07: QD426 flow)
    "QD10", "QD11", "QD12", "QD13", "QD14", "QD15", "QD16",                  // QD421 (QD16: 0x10)
    "QD20", "QD21", "QD22", "QD23", "QD24", "QD25", "QD26",                  // QD427
    "QD70", "QD71", "QD72", "QD73", "QD74", "QD75", "QD76",                  // JQM-UFD
};

const std::vector<std::string> kPresets = {"small32",   "large64",   "large64x2", "lastpage",
                                           "large4k",   "halfzone",  "halfblock", "special0e",
                                           "smallpage60", "plane72", "plane74"};

namespace {

const std::set<std::string> kQd426 = {"Vtq1", "Vtq2", "Vtq3", "Vtq4", "Vtq9"};
const std::set<std::string> kQd427 = {"QD20", "QD21", "QD22", "QD23", "QD24", "QD25", "QD26"};

std::set<std::string> Join(std::initializer_list<std::set<std::string>> sets) {
  std::set<std::string> all;
  for (const auto& s : sets) all.insert(s.begin(), s.end());
  return all;
}

// The refusals a flow calls for; every other disk ends "OK".
const std::vector<Refusal> kRefusals = {
    {Join({kQd426, {"QD05", "QD06", "QD10", "QD11", "QD12", "QD13", "QD14", "QD15"},
           {"QD71", "QD72", "QD73", "QD74", "QD75"}}),
     {"halfblock"},
     {1, 2, 4},
     "Code:0x44 ",
     "two-half-block flash without the 4 KB flag sends controller codes above 0x14 (QD426 all, JQM-UFD above "
     "0x70) to the paired-zone scan, which pairs each zone with the one two further on in groups of four zones "
     "of one chip: one zone a chip has no partner, so there is no usable layout; such a disk is refused for its "
     "geometry before the scan sends a command, and it gets only that refusal"},
    {Join({kQd426, kQd427}),
     {"plane72", "plane74"},
     {1, 2, 4},
     "Code:0x44 ",
     "on multi-plane flash identification ends after the info-block search, and only the QD421 and JQM-UFD "
     "defaults give 512-byte sectors: without a sector size the flow is refused before its first step"},
    {{"QD00", "QD01", "QD02", "QD03", "QD04", "QD05", "QD06", "QD07", "QD10", "QD11", "QD12", "QD13", "QD14",
      "QD15", "QD16"},
     {"smallpage60"},
     {1},
     "Code:0x44 ",
     "16 zones a chip without half-size zones: with one chip the table scan starts with the 1016 rule, whose "
     "usable blocks go to the chip layout of 8 zones a row, so the zones have no cells and the scan refuses "
     "the disk before its first command"},
    {{"QD03", "QD04", "QD05", "QD06", "QD10", "QD11", "QD12", "QD13", "QD14", "QD15"},
     {"smallpage60"},
     {2, 4},
     "Code:0x44 ",
     "as with one chip: codes from 0x13 up always start the table scan with the 1016 rule (codes 0x10-0x12 "
     "with two or more chips take the single-value rule and pass)"},
    {kQd427,
     {"smallpage60"},
     {1, 2, 4},
     "Code:0x44 ",
     "the QD427 table scan always applies the 1016 rule, whose chip layout has no cells for 16 zones (0x44); "
     "a disk refused for its geometry gets only its refusal, so the steps the QD427 flow always runs "
     "(ClearBlk, sensor, page-4 update) are left out and add nothing"},
};

}  // namespace

const Refusal* RefusalFor(const std::string& controller, const std::string& preset, int chips) {
  for (const Refusal& r : kRefusals)
    if (r.controllers.count(controller) && r.presets.count(preset) && r.chips.count(chips)) return &r;
  return nullptr;
}

}  // namespace trevik::test
