#pragma once
// Combinations of the rows that decide a disk's partition plan, run through
// whole Starts on one small backed disk of each family: what a disk of each
// family gets for them, as the operator reads the rows, and the check of a
// run against it, read back from the emulated flash and sectors.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/production/production_rig.h"

namespace trevik::test {

inline constexpr uint16_t kRest = 0xFFFF;
inline constexpr uint32_t kSectorsPerMb = 2048;
// The data capacity of a large64 disk: 1000 logical blocks of 256 sectors.
inline constexpr uint64_t kDiskSectors = 1000 * 256;

// k421 keeps a hidden area (QD06, code 0x16); k421Plain has none (QD02, code
// 0x12). Both read the QD421 record.
enum Family { k426, k421, k427, kJqm, k421Plain };
struct FamilyDisk {
  const char* name;
  const char* controller;
  DeviceParamRecord* record;
  bool hidden;  // HiddenBlk counts
};
extern const FamilyDisk kFamilies[5];

// The CD image of an Autorun Area: no ISOFile, a small image, a path where
// no file stands, an image one byte larger than the area it would get, and
// one a byte smaller than that area on a disk without bad blocks (which a
// disk with bad blocks cannot hold after its scans).
enum class Image { kNone, kPresent, kMissing, kTooLarge, kNearRoom };

struct Rows {
  bool pub1 = false;
  uint16_t pub1Mb = 0;
  bool sec = false;
  uint16_t secMb = 0;
  bool pub2 = false;
  uint16_t hiddenMb = 0;
  bool monovol = false;   // LUN0Autorun
  bool fixed = false;     // DiskType
  bool password = false;  // a password and a hint
  bool autorun = false;   // AutorunOption
  bool cdfsOnly = false;  // CDFSOnly
  Image image = Image::kNone;
};

std::string Describe(const Rows& r);

// Calls `each` with every combination of the area rows (Public Area I on
// or off with `pub1Mb`, the Security Area's size and switch, Public Area
// II, the hidden block, LUN0Autorun). DiskType and the password and hint
// decide no area: they take their four pairs in turn, or, with
// `crossPairsWithSecurity`, all four where the Security Area is on. Stops
// when `each` gives false; gives the number of combinations called.
int ForEachAreaRows(uint16_t pub1Mb, bool crossPairsWithSecurity, const std::function<bool(const Rows&)>& each);

// What a disk of the family gets for the rows: the start of the Security
// Area and of Public Area II or the Autorun Area in MB, or a refusal.
struct Expected {
  bool refused = false;
  bool pub1Files = false;  // Public Area I has a size to hold files
  uint64_t secStartMb = 0;
  uint64_t pub2StartMb = 0;
  bool image = false;       // the CD image goes to pub2StartMb
  bool autorunHalf = false; // a QD421 FAT volume in the second half of the Autorun Area
};

Expected Expect(const Rows& r, Family f);

// The sectors of the Autorun Area starting at `startMb`: to the end of the
// disk, or to the QD421 FAT volume in its second half; `halfBase` gets that
// volume's first sector.
uint64_t AutorunSectors(uint64_t startMb, bool half, uint64_t* halfBase = nullptr);

// The folders and the CD images of a cross product, in one temporary folder.
class CrossSources {
 public:
  CrossSources();
  const std::string& path() const { return folder_.path(); }
  // The ISOFile for `rows` on the families of `record` (the too large image
  // is one byte larger than the largest area any of them would get, the
  // near one one byte smaller than the smallest).
  std::string ImagePath(const Rows& rows, const DeviceParamRecord* record, const std::vector<Family>& families);
  static const std::string& PresentImage();

 private:
  TempFolder folder_;
};

void SetRows(DeviceParamRecord& p, const Rows& r, const Expected& e, CrossSources& sources,
             const std::vector<Family>& families);

// One shard of a cross product: its sources, console, backed rig and the
// count of its disks.
struct CrossShard {
  CrossSources sources;
  ProductionRun run;
  TempFolder backing;
  EmulatorFixture emu;
  int produced = 0;
  int refused = 0;
  // A rig line every disk gets (factory-bad blocks); with it each
  // combination runs on fresh disks, without backing files.
  std::string diskLine;
  // A VolumeID no FAT label can hold, which refuses every combination
  // before any command, naming it; none when empty.
  std::string volumeId;
  // The disks a step refused after the erase, each with its message line.
  std::vector<std::string> afterErase;

  // One combination on `families`, one port each: those that produce the
  // rows run in one batch and those that refuse them in another (one
  // refusal stops a batch). A refused disk is untouched and its message
  // names what is at fault; a produced one ends "OK" (no step refused the
  // plan the pre-check passed) with its bounds, password, hint, files and
  // image as planned. A disk with bad blocks given the near image is
  // refused by its copy step after the erase, and the run's message names
  // its port, the image and the rows.
  void Run(const Rows& r, const std::vector<Family>& families);
};

}  // namespace trevik::test
