// Plans no disk can carry as asked, and sources larger than their area: Start
// refuses them before a command changes any disk, and its message names the
// rows and the rule they break.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

struct RefusalCase {
  const char* title;
  const char* controller;
  std::function<void(DeviceParamRecord&, const std::string& folder)> rows;
  const char* status;
  std::string line;  // the message's line after "Device Checking Error, ..." (folder as "<folder>")
};

DeviceParamRecord& RecordOf(const std::string& controller) {
  if (controller.rfind("Vtq", 0) == 0) return g_param426;
  if (controller.rfind("QD2", 0) == 0) return g_param427;
  if (controller.rfind("QD7", 0) == 0) return g_paramJQMUFD;
  return g_param421;
}

void Areas(DeviceParamRecord& p, uint16_t pub1Mb, char sec, uint16_t secMb, char pub2) {
  p.Pub1Option = '1';
  p.Pub1Blk = pub1Mb;
  p.SecOption = sec;
  p.SecBlk = secMb;
  p.Pub2Option = pub2;
  p.AutorunOption = '0';
  p.LUN0Autorun = '0';
  p.HiddenBlk = 0;
  SetFieldText(p.Password, "k3Y9", '\0');
  SetFieldText(p.Hint, "a hint", '\0');
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// An Autorun Area with the CD image `image` beside the given folder (and, on
// QD421 with CDFSOnly 0, that folder as the image's source folder).
void Autorun(DeviceParamRecord& p, char cdfsOnly, const std::string& folder, const char* image = "image.iso") {
  p.AutorunOption = '1';
  p.CDFSOnly = cdfsOnly;
  SetFieldText(p.ISOFolder, folder, '\0');
  SetFieldText(p.ISOFile, folder + "/../" + image, '\0');
}

// The room of the Autorun Area behind Public Area I of 10 MB on a large64
// disk (1000 blocks of 256 sectors, Public Area I 80 of them), halved on
// QD421 with CDFSOnly 0 for the FAT volume in its second half.
constexpr uint64_t kAutorunRoom = uint64_t{1000 - 80} * 256 * 512;
constexpr uint64_t kAutorunHalfRoom = kAutorunRoom / 2;

// The disks with an Autorun Area: QD421 with and without a hidden area and
// with either CDFSOnly, QD427 and JQM-UFD, and the rows PlanRows adds for them.
struct AutorunDisk {
  const char* title;
  const char* controller;
  char cdfsOnly;
  const char* rows;  // after "Pub2Option = 0"
};
const AutorunDisk kAutorunDisks[] = {
    {"QD421 (hidden-area code), CDFSOnly 0", "QD06", '0', ", HiddenBlk = 0 MB, AutorunOption = 1, CDFSOnly = 0"},
    {"QD421 (hidden-area code), CDFSOnly 1", "QD06", '1', ", HiddenBlk = 0 MB, AutorunOption = 1, CDFSOnly = 1"},
    {"QD421, CDFSOnly 0", "QD02", '0', ", AutorunOption = 1, CDFSOnly = 0"},
    {"QD421, CDFSOnly 1", "QD02", '1', ", AutorunOption = 1, CDFSOnly = 1"},
    {"QD427", "QD21", '0', ", HiddenBlk = 0 MB, AutorunOption = 1"},
    {"JQM-UFD", "QD71", '0', ", AutorunOption = 1"},
};

// The Autorun Area's plans that no disk can carry: the area has no first
// block when the Security Area takes the rest of the disk, and none without
// Public Area I.
std::vector<RefusalCase> AutorunRefusals() {
  std::vector<RefusalCase> cases;
  for (const AutorunDisk& d : kAutorunDisks) {
    const char cdfs = d.cdfsOnly;
    cases.push_back({d.title, d.controller,
                     [cdfs](auto& p, const std::string& folder) {
                       Areas(p, 10, '1', 0xFFFF, '0');
                       Autorun(p, cdfs, folder);
                     },
                     "Code:0xa2 ",
                     "SecBlk = 65535 gives the Security Area the rest of the disk, leaving no room for the Autorun "
                     "Area (Pub1Option = 1, Pub1Blk = 10 MB, SecOption = 1, SecBlk = 65535 (the rest of the disk), "
                     "Pub2Option = 0" + std::string(d.rows) + ")"});
    // The image the disk cannot read, and one as large as its area's room.
    const std::string rows10 = " (Pub1Option = 1, Pub1Blk = 10 MB, SecOption = 0, SecBlk = 0 MB, Pub2Option = 0" +
                               std::string(d.rows) + ")";
    const bool half = std::string(d.controller).rfind("QD0", 0) == 0 && cdfs == '0';
    const uint64_t room = half ? kAutorunHalfRoom : kAutorunRoom;
    const struct {
      const char* image;
      const char* status;
      std::string line;
    } images[] = {
        {"missing.iso", "Code:0x92 ", "<folder>/../missing.iso: no such CD image file"},
        {"empty.iso", "Code:0x92 ", "<folder>/../empty.iso: an empty file (0 bytes), no CD image"},
        {half ? "half.iso" : "room.iso", "Code:0xa4 ",
         "<folder>/../" + std::string(half ? "half.iso" : "room.iso") + " (ISOFile): " + std::to_string(room) +
             " bytes, more than the " + std::to_string(room) + " bytes the Autorun Area holds" + rows10},
    };
    for (const auto& i : images) {
      const char* image = i.image;
      cases.push_back({d.title, d.controller,
                       [cdfs, image](auto& p, const std::string& folder) {
                         Areas(p, 10, '0', 0, '0');
                         Autorun(p, cdfs, folder, image);
                       },
                       i.status, i.line});
    }
    // QD421 takes its image from ISOFile, and with CDFSOnly 0 builds it from
    // ISOFolder: a plan without them names what is missing and the rows.
    if (std::string(d.controller).rfind("QD0", 0) == 0) {
      cases.push_back({d.title, d.controller,
                       [cdfs](auto& p, const std::string& folder) {
                         Areas(p, 10, '0', 0, '0');
                         Autorun(p, cdfs, folder);
                         SetFieldText(p.ISOFile, "", '\0');
                       },
                       "Code:0x92 ",
                       std::string(cdfs == '1' ? "no CD image file given"
                                               : "the Autorun area needs both its CD image folder and its image file") +
                           rows10});
      if (cdfs == '0')
        cases.push_back({d.title, d.controller,
                         [](auto& p, const std::string& folder) {
                           Areas(p, 10, '0', 0, '0');
                           Autorun(p, '0', folder);
                           SetFieldText(p.ISOFolder, "", '\0');
                         },
                         "Code:0x92 ", "the Autorun area needs both its CD image folder and its image file" + rows10});
    }
    if (std::string(d.controller) == "QD21") continue;  // its own refusal: tests below
    cases.push_back({d.title, d.controller,
                     [cdfs](auto& p, const std::string& folder) {
                       Areas(p, 10, '0', 0, '0');
                       p.Pub1Option = '0';
                       Autorun(p, cdfs, folder);
                     },
                     "Code:0xa2 ",
                     "AutorunOption = 1 asks for an Autorun Area that this plan cannot give: Pub1Option = 0 turns "
                     "Public Area I off, and no area exists without it (Pub1Option = 0, Pub1Blk = 10 MB, SecOption = "
                     "0, SecBlk = 0 MB, Pub2Option = 0" + std::string(d.rows) + ")"});
  }
  return cases;
}

TEST(PlanRefusal, NamesTheRowsAndTheRule) {
  const std::string rows10 = "Pub1Option = 1, Pub1Blk = 10 MB, ";
  const std::vector<RefusalCase> cases = {
      {"QD427 Security Area at block 0", "QD21",
       [](auto& p, auto&) { Areas(p, 0, '1', 3, '0'); }, "Code:0xa2 ",
       "SecOption = 1 asks for a Security Area that this plan cannot give: with Pub1Blk = 0 and HiddenBlk = 0 the "
       "Security Area would start at block 0, where the info block has no bound for it (Pub1Option = 1, Pub1Blk = 0 "
       "MB, SecOption = 1, SecBlk = 3 MB, Pub2Option = 0, HiddenBlk = 0 MB)"},
      {"Public Area I to the end with a Security Area", "Vtq2",
       [](auto& p, auto&) { Areas(p, 0xFFFF, '1', 20, '0'); }, "Code:0xa2 ",
       "SecOption = 1 asks for a Security Area that this plan cannot give: Pub1Blk = 65535 gives Public Area I the "
       "rest of the disk (Pub1Option = 1, Pub1Blk = 65535 (the rest of the disk), SecOption = 1, SecBlk = 20 MB, "
       "Pub2Option = 0)"},
      {"Public Area I to the end with Public Area II", "QD71",
       [](auto& p, auto&) { Areas(p, 0xFFFF, '0', 0, '1'); }, "Code:0xa2 ",
       "Pub2Option = 1 asks for Public Area II that this plan cannot give: Pub1Blk = 65535 gives Public Area I the "
       "rest of the disk (Pub1Option = 1, Pub1Blk = 65535 (the rest of the disk), SecOption = 0, SecBlk = 0 MB, "
       "Pub2Option = 1)"},
      {"QD427 Security Area of no size", "QD21",
       [](auto& p, auto&) { Areas(p, 10, '1', 0, '0'); }, "Code:0xa2 ",
       "SecOption = 1 asks for a Security Area that this plan cannot give: SecBlk = 0 gives the Security Area no "
       "size (" + rows10 + "SecOption = 1, SecBlk = 0 MB, Pub2Option = 0, HiddenBlk = 0 MB)"},
      {"a Security Area to the end in front of Public Area II", "QD71",
       [](auto& p, auto&) { Areas(p, 10, '1', 0xFFFF, '1'); }, "Code:0xa2 ",
       "SecBlk = 65535 gives the Security Area the rest of the disk, leaving no room for Public Area II (" + rows10 +
           "SecOption = 1, SecBlk = 65535 (the rest of the disk), Pub2Option = 1)"},
      {"QD421 (a hidden-area code) Security Area behind a Public Area I of no size", "QD12",
       [](auto& p, const std::string& folder) {
         Areas(p, 0, '1', 10, '0');
         SetFieldText(p.Pub1Folder, folder, '\0');
       },
       "Code:0xa2 ",
       "SecOption = 1 asks for a Security Area that this plan cannot give: with Pub1Blk = 0 the Security Area would "
       "start at block 0, where the info block has no bound for it (Pub1Option = 1, Pub1Blk = 0 MB, SecOption = 1, "
       "SecBlk = 10 MB, Pub2Option = 0, HiddenBlk = 0 MB)"},
      {"a Public Area I folder larger than its area", "QD12",
       [](auto& p, const std::string& folder) {
         Areas(p, 3, '0', 0, '1');
         SetFieldText(p.Pub1Folder, folder, '\0');
       },
       "Code:0xa4 ",
       "<folder> (Pub1Folder): 4194304 bytes, more than the 3145728 bytes Public Area I holds (Pub1Option = 1, "
       "Pub1Blk = 3 MB, SecOption = 0, SecBlk = 0 MB, Pub2Option = 1, HiddenBlk = 0 MB)"},
      {"a Public Area I folder larger than Pub1Blk", "Vtq2",
       [](auto& p, const std::string& folder) {
         Areas(p, 3, '0', 0, '0');
         SetFieldText(p.Pub1Folder, folder, '\0');
       },
       "Code:0xa4 ",
       "<folder> (Pub1Folder): 4194304 bytes, more than Public Area I of Pub1Blk = 3 MB holds (Pub1Option = 1, "
       "Pub1Blk = 3 MB, SecOption = 0, SecBlk = 0 MB, Pub2Option = 0)"},
  };
  TempFolder top;
  const std::string folder = top.path() + "/big";
  WriteTree(top.path(), {{"big/BIG.BIN", std::string(4 << 20, 'x')},
                         {"image.iso", std::string(8192, 'i')},
                         {"empty.iso", ""},
                         {"room.iso", "i"},
                         {"half.iso", "i"}});
  // Sparse: only the first byte is written.
  std::filesystem::resize_file(top.path() + "/room.iso", kAutorunRoom);
  std::filesystem::resize_file(top.path() + "/half.iso", kAutorunHalfRoom);
  std::vector<RefusalCase> all = cases;
  for (RefusalCase& c : AutorunRefusals()) all.push_back(std::move(c));
  for (const RefusalCase& c : all) {
    SCOPED_TRACE(c.title);
    ProductionRun run;
    c.rows(RecordOf(c.controller), folder);
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::vector<std::string> results = run.Start(emu, RigText({{c.controller, "large64", ""}}));
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[0], "(not started)");
    EXPECT_EQ(results[1], c.status);
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages.back(), "Device Checking Error, Please Check Device Setting!!!\n" +
                                       Replace(c.line, "<folder>", folder));
    for (const DevLnkEmuTraceEntry& e : emu.Trace(0)) EXPECT_FALSE(ProductionRun::ChangesDisk(e)) << ProductionRun::Describe(e);
  }
}

}  // namespace
}  // namespace trevik::test
