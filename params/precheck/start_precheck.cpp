/*
 * Runs the Start pre-check. PreCheckDevice finds the family and refuses a QD427 record that
 * MonovolSizeProblem faults, or a bad VolumeID. It then counts usable blocks, builds the partition
 * plan, writes partitionBound1-3 and runs the optional audit. SourceCheck then checks Public Area
 * I, the Security Area and Public Area II, and for families other than QD426 the autorun image,
 * stopping at the first nonzero error bit. The two forms without `measures` build a fresh
 * SourceMeasures and store the sizes into the family record afterwards. The batch form shares
 * measures between disks and leaves the sizes in the caller's MeasuredSizes.
 */
#include "params/precheck/start_precheck.h"

#include <filesystem>

#include "params/file/param_path.h"
#include "params/precheck/folder_size.h"
#include "params/precheck/monovol_sizes.h"
#include "params/precheck/partition_plan.h"
#include "params/precheck/plan_rows.h"
#include "params/precheck/source_measures.h"
#include "params/precheck/source_readability.h"
#include "params/precheck/usable_blocks.h"
#include "params/precheck/volume_label.h"
#include "shared/platform/input_file.h"

namespace trevik {
namespace {

// Only '1' counts as on; any other value is off.
bool On(char option) { return OptionValue(option) == '1'; }

// Each check gives 0 when it passed, else the one error bit that ends the
// whole check.
constexpr uint32_t kPassed = 0;

// Measures a source folder as the FAT copier will take it; every entry that
// makes it unreadable goes to the problem.
SourceMeasure MeasureFolder(const std::string& path) {
  SourceMeasure m;
  uint64_t total = 0;
  // Because of the short-circuit ||, the readability pass runs only after the size walk succeeds;
  // both add their lines to m.problem, and on failure bytes stays 0.
  if (!GetFolderSize(path, total, &m.problem, FolderUse::kFatVolume) || !SourceFilesReadable(path, m.problem))
    m.error = DEVERR_SOURCE_UNREADABLE;
  else
    m.measured = true, m.bytes = total;
  return m;
}

// Measures the CD image given, which must be a regular file that can be
// read and holds something; anything else is named with the reason.
SourceMeasure MeasureImage(const std::string& path) {
  SourceMeasure m;
  // The error is set first so every early return reports the image as unreadable; it is cleared
  // only once the size is known.
  m.error = DEVERR_SOURCE_UNREADABLE;
  if (const InputFileStatus opened = ProbeInputFile(path); !opened.Ok()) {
    m.problem = opened.fault == InputFileFault::kMissing ? path + ": no such CD image file"
                                                         : InputFileProblem(path, opened);
    return m;
  }
  // This also refuses a file of 0 bytes.
  if (!ImageFileReadable(path, m.problem)) return m;
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    m.problem = path + ": " + ec.message();
    return m;
  }
  m.error = kPassed;
  m.measured = true;
  m.bytes = size;
  return m;
}

// "<path> (Pub1Folder): 5000 bytes"
std::string SourceText(const char (&field)[260], const char* key, uint64_t bytes) {
  return trevik::SourceText(SourcePath(field), key, bytes);
}

class SourceCheck {
 public:
  SourceCheck(const DeviceParamRecord& c, ChipFamily family, uint64_t n, BlockUnits u, PartitionPlan plan,
              std::string rows, SourceMeasures& measures, MeasuredSizes& sizes)
      : c_(c), family_(family), n_(n), u_(u), p_(plan.p), q_(plan.q), rows_(std::move(rows)), measures_(measures),
        sizes_(sizes) {}

  // `image` stays 0 unless MeasureAutorunImage measures an image, and ImageFits then judges that
  // 0.
  uint32_t Run() {
    uint64_t image = 0;
    if (uint32_t bit = PublicAreaOne()) return bit;
    if (uint32_t bit = SecurityArea()) return bit;
    if (uint32_t bit = PublicAreaTwo()) return bit;
    if (family_ == FAMILY_426) return kPassed;
    if (uint32_t bit = MeasureAutorunImage(image)) return bit;
    return ImageFits(image);
  }

 const std::string& Problem() const { return problem_; }

 private:
  bool Is427() const { return family_ == FAMILY_427; }

  // A source taken from the batch's measures: a failure's entries become
  // the problem.
  const SourceMeasure& Taken(const SourceMeasure& m) {
    // The reference points into the shared measures; problem_ takes the text only on error.
    if (m.error) problem_ = m.problem;
    return m;
  }
  // The batch's measure of a source folder.
  const SourceMeasure& MeasuredFolder(const std::string& path) {
    // The "folder " and "image " key prefixes keep a folder and an image at the same path from
    // sharing one measure.
    return Taken(measures_.Get("folder " + path, [&] { return MeasureFolder(path); }));
  }
  // A source folder that is set and whose area is on; nothing otherwise.
  SourceMeasure Folder(const char (&folder)[260], char option) {
    const std::string path = SourcePath(folder);
    // An unset path or an area that is off gives the default measure (no error, not measured, 0
    // bytes), which every later fit test accepts.
    if (path.empty() || !On(option)) return {};
    return MeasuredFolder(path);
  }

  // Fails with `bit`, naming what is at fault and the rows of the plan.
  uint32_t Fail(uint32_t bit, const std::string& why) {
    problem_ = why + " (" + rows_ + ")";
    return bit;
  }
  uint32_t Unless(bool condition, uint32_t bit, const std::string& why) { return condition ? kPassed : Fail(bit, why); }
  uint32_t FitsRoom(bool fits, const std::string& source, const char* area, uint64_t room) {
    return Unless(fits, DEVERR_SOURCE_TOO_LARGE, TooLargeText(source, area, room));
  }

  uint32_t PublicAreaOne() {
    const SourceMeasure source = Folder(c_.Pub1Folder, c_.Pub1Option);
    if (source.error) return source.error;
    if (source.measured) sizes_.pub1 = source.bytes;
    const uint64_t t1 = source.bytes;
    const std::string text = SourceText(c_.Pub1Folder, "Pub1Folder", t1);
    if (p_ == kNoBound) {
      if (t1 > u_.Bytes(n_)) return FitsRoom(false, text, "the disk", u_.Bytes(n_));
      return Unless(t1 <= c_.Pub1Blk * kMiB, DEVERR_SOURCE_TOO_LARGE,
                    text + ", more than Public Area I of " + SizeRow("Pub1Blk", c_.Pub1Blk) + " holds");
    }
    // The room runs up to Q, or up to P when Q is 0; with stride 64 and Q = 100 it is 100 * 64 *
    // 512 = 3276800 bytes, and the source must stay strictly below it.
    const uint64_t room = u_.Bytes(q_ != 0 ? q_ : p_);
    if (!Is427()) return FitsRoom(t1 < room, text, "Public Area I", room);
    // The hidden area at the front is no room for Public Area I.
    const uint64_t hidden = c_.HiddenBlk * kMiB;
    // With a room of 3276800 and HiddenBlk = 1, 3276800 - 1048576 = 2228224 bytes remain. When the
    // hidden area takes all of the room, the reported room is 0 and only an empty source passes.
    return FitsRoom(t1 == 0 || (room > hidden && t1 < room - hidden), text, "Public Area I",
                    room > hidden ? room - hidden : 0);
  }

  uint32_t SecurityArea() {
    const SourceMeasure source = Folder(c_.SecFolder, c_.SecOption);
    if (source.error) return source.error;
    if (source.measured) sizes_.sec = source.bytes;
    const uint64_t t3 = source.bytes;
    // The size is recorded before this return, so a skipped area still reports what was measured.
    if (q_ == 0 || (Is427() && q_ == kNoBound)) return kPassed;
    const uint64_t end = p_ == kNoBound ? n_ : p_;
    // An area that ends before it starts (a bound of 0 included) is no plan.
    if (Is427() ? end < q_ : end <= q_)
      return Fail(DEVERR_PLAN_TOO_LARGE, "the Security Area of this plan ends before it starts");
    // A QD427 end equal to Q gives a room of 0, which only an empty source fits.
    const uint64_t room = u_.Bytes(end - q_);
    return FitsRoom((Is427() && t3 == 0) || t3 < room, SourceText(c_.SecFolder, "SecFolder", t3), "the Security Area",
                    room);
  }

  uint32_t PublicAreaTwo() {
    const SourceMeasure source = Folder(c_.Pub2Folder, c_.Pub2Option);
    if (source.error) return source.error;
    if (source.measured) sizes_.pub2 = source.bytes;
    const uint64_t t2 = source.bytes;
    if (p_ == kNoBound) return kPassed;
    // Outside QD426, Public Area II is judged only when Pub2Option is on and AutorunOption off;
    // otherwise ImageFits judges the space from P on.
    if (family_ != FAMILY_426 && !(On(c_.Pub2Option) && !On(c_.AutorunOption))) return kPassed;
    if (p_ >= n_)
      return Fail(DEVERR_PLAN_TOO_LARGE,
                  "Public Area II of this plan starts beyond the disk's " + std::to_string(n_) + " usable blocks");
    // With N = 1000, P = 800 and stride 64, the room is 200 * 32768 = 6553600 bytes.
    const uint64_t room = u_.Bytes(n_ - p_);
    return FitsRoom((Is427() && t2 == 0) || t2 < room, SourceText(c_.Pub2Folder, "Pub2Folder", t2), "Public Area II",
                    room);
  }

  uint32_t MeasureAutorunImage(uint64_t& image) {
    if (!On(c_.AutorunOption)) return kPassed;
    // Outside QD421 the image is optional; an empty ISOFile field skips it.
    if (family_ != FAMILY_421) {
      if (FieldText(c_.ISOFile).empty()) return kPassed;
      return StoreImageSize(image);
    }
    if (!On(c_.CDFSOnly)) {
      // The image is built from ISOFolder: both must be set and present.
      if (FieldText(c_.ISOFolder).empty() || FieldText(c_.ISOFile).empty())
        return Fail(DEVERR_SOURCE_UNREADABLE, "the Autorun area needs both its CD image folder and its image file");
      // This folder goes into the FAT volume in the second half of the area.
      const SourceMeasure& source = MeasuredFolder(SourcePath(c_.ISOFolder));
      if (source.error) return source.error;
      sizes_.isoFolder = source.bytes;
    }
    return StoreImageSize(image);
  }

  uint32_t StoreImageSize(uint64_t& image) {
    const std::string path = SourcePath(c_.ISOFile);
    if (path.empty()) return Fail(DEVERR_SOURCE_UNREADABLE, "no CD image file given");
    const SourceMeasure& source = Taken(measures_.Get("image " + path, [&] { return MeasureImage(path); }));
    if (source.error) return source.error;
    // The size goes to the batch sizes and to `image` for ImageFits.
    sizes_.isoFile = image = source.bytes;
    return kPassed;
  }

  uint32_t ImageFits(uint64_t image) {
    // P at 0, autorun off, or Public Area II on leaves no Autorun Area to judge.
    if (p_ == 0 || !On(c_.AutorunOption) || On(c_.Pub2Option)) return kPassed;
    uint64_t room = 0;
    const std::string noRoom = "the Autorun Area of this plan has no room on the disk's " +
                               std::to_string(u_.Bytes(n_)) + " bytes";
    if (p_ == kNoBound) {
      const uint64_t pub1 = c_.Pub1Blk * kMiB;
      if (pub1 >= u_.Bytes(n_)) return Fail(DEVERR_PLAN_TOO_LARGE, noRoom);
      // Half of what Pub1Blk leaves is the room. A 100 MiB disk with Pub1Blk = 36 gives (104857600
      // - 37748736) / 2 = 33554432 bytes.
      room = (u_.Bytes(n_) - pub1) / 2;
    } else {
      if (p_ >= n_) return Fail(DEVERR_PLAN_TOO_LARGE, noRoom);
      room = u_.Bytes(n_ - p_);
      // The Autorun Area shares its blocks with the ISOFolder's FAT volume here, so the image gets
      // half.
      if (family_ == FAMILY_421 && !On(c_.CDFSOnly)) room /= 2;
    }
    return FitsRoom(image < room || (Is427() && image == 0), SourceText(c_.ISOFile, "ISOFile", image),
                    "the Autorun Area", room);
  }

  const DeviceParamRecord& c_;
  ChipFamily family_;
  uint64_t n_;
  BlockUnits u_;
  // Held in 64 bits so that comparisons with n_ and the differences n_ - p_ and end - q_ are
  // computed in 64 bits.
  uint64_t p_, q_;
  std::string rows_;
  // Both references belong to the caller and must outlive this object.
  SourceMeasures& measures_;
  MeasuredSizes& sizes_;
  std::string problem_;
};

}  // namespace

int PreCheckDevice(DeviceRecord& disk, std::string* problem, const PlanAudit& audit) {
  DeviceParamRecord* params = ParamRecordForChip(disk.chipCode);
  // A chip without a family record passes at once, and nothing is written.
  return params ? PreCheckDevice(disk, *params, problem, audit) : 1;
}

int PreCheckDevice(DeviceRecord& disk, DeviceParamRecord& params, std::string* problem, const PlanAudit& audit) {
  SourceMeasures measures;
  MeasuredSizes sizes;
  const int passed = PreCheckDevice(disk, params, measures, sizes, problem, audit);
  // This runs even on a refusal, so the sizes measured before the failing step still reach the
  // record.
  StoreMeasuredSizes(sizes, params);
  return passed;
}

int PreCheckDevice(DeviceRecord& disk, const DeviceParamRecord& params, SourceMeasures& measures, MeasuredSizes& sizes,
                   std::string* problem, const PlanAudit& audit) {
  const ChipFamily family = RecordFamilyOf(disk.chipCode);
  if (family == FAMILY_NONE) return 1;
  // Records the bit on the disk, hands over the reason and reports a refusal (0).
  const auto refuse = [&](uint32_t bit, std::string why) {
    disk.AddError(bit);
    if (problem) *problem = std::move(why);
    return 0;
  };
  // Computed once and reused in every message, including those of SourceCheck.
  const std::string rows = PlanRows(params, family, disk.chipCode);
  if (family == FAMILY_427) {
    if (std::string zero = MonovolSizeProblem(params); !zero.empty())
      return refuse(DEVERR_PLAN_TOO_LARGE, zero + " (" + rows + ")");
  }
  // Every family's format step writes VolumeID as the volumes' label.
  if (std::string label = VolumeLabelProblem(params); !label.empty()) return refuse(DEVERR_PLAN_TOO_LARGE, label);
  const BlockUnits units{disk.blockStride};
  const std::optional<uint64_t> n = UsableBlocks(disk, family);
  if (!n) return refuse(DEVERR_PLAN_TOO_LARGE, "the disk's zone tables give no usable block count (" + rows + ")");
  const std::optional<PartitionPlan> plan = PlanPartitions(params, family, disk.chipCode, *n, units);
  if (!plan) {
    // SecBlk = 65535 with Public Area II on gets its own explanation; any other misfit names the
    // disk's blocks and bytes.
    const bool securityToTheEnd = On(params.SecOption) && params.SecBlk == kNoBound && On(params.Pub2Option);
    const std::string why = securityToTheEnd ? "SecBlk = 65535 gives the Security Area the rest of the disk, leaving no "
                                             "room for Public Area II"
                                           : "the areas do not fit the disk's " + std::to_string(*n) +
                                                 " usable blocks of " + std::to_string(units.Bytes(*n)) + " bytes";
    return refuse(DEVERR_PLAN_TOO_LARGE, why + " (" + rows + ")");
  }
  // Written only once PlanPartitions succeeds, and before the audit, which reads the plan from the
  // disk record.
  disk.partitionBound1 = plan->p;
  disk.partitionBound2 = plan->q;
  disk.partitionBound3 = plan->r;
  if (audit) {
    if (std::string why = audit(disk, params); !why.empty()) return refuse(DEVERR_PLAN_TOO_LARGE, std::move(why));
  }
  SourceCheck sources(params, family, *n, units, *plan, rows, measures, sizes);
  // The nonzero bit from SourceCheck goes on the disk, and its text becomes the problem.
  if (uint32_t bit = sources.Run()) {
    disk.AddError(bit);
    if (problem) *problem = sources.Problem();
    return 0;
  }
  return 1;
}

}  // namespace trevik
