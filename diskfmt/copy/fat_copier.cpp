/*
 * Copies host entries into a FAT volume through raw sectors and an in-memory FAT.
 * CopyFilesToFatPartition gathers the entries, reads the boot sector and the FAT sectors in use,
 * and hands them to FatCopier. For each entry, FatCopier reserves directory slots and clusters,
 * then takes clusters from the FatTable and appends entries through FolderWriter. File data pass
 * through a DataRun, so contiguous clusters leave in large writes, and each write that succeeds
 * advances the progress. The pending data, then the root folder, then the changed FAT span in
 * every FAT copy and finally FAT32's FSInfo are written last, in that order.
 */
#include "diskfmt/copy/fat_copier.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/copy/copy_volume.h"
#include "diskfmt/copy/data_run.h"
#include "diskfmt/copy/fat_time.h"
#include "diskfmt/copy/folder_plan.h"
#include "diskfmt/copy/folder_slots.h"
#include "diskfmt/copy/folder_writer.h"
#include "diskfmt/copy/long_name.h"
#include "diskfmt/fat/fat_layout.h"
#include "diskfmt/sector_device.h"
#include "shared/platform/host_folder.h"
#include "shared/platform/input_file.h"

namespace trevik {

namespace {

using namespace fatcopy;

// The longest list word that is kept; it also sizes the read limit of the list file.
constexpr size_t kMaxListWord = 50;

class FatCopier {
 public:
  // The DataRun callback captures this, so progress reaches this object only; the copier is used
  // in place after construction.
  FatCopier(CopyVolume& volume, const CopyProgress& progress, DeviceRecord& record)
      : v_(volume), progress_(progress), record_(record),
        data_(volume.io, [this](uint64_t bytes) { AddProgress(bytes); }) {}

  // Copies `entries` of `host` into `folder`, folders recursively.
  void CopyEntries(const HostFolder& host, const std::vector<HostEntry>& entries, FolderWriter& folder);
  // Writes out the file data not yet written.
  void FlushData() { data_.Flush(); }

 private:
  void CopyFile(const HostFolder& host, const PlannedEntry& entry, FolderWriter& folder);
  void CopyFolder(const HostFolder& host, const PlannedEntry& entry, FolderWriter& folder);
  // Adds the long-name pieces and the 8.3 entry to `folder`, when they fit
  // and `dataClusters` more clusters are free; false (and 0xa8) otherwise.
  bool Reserve(const PlannedEntry& entry, uint32_t dataClusters, FolderWriter& folder,
               std::vector<fat::LongNameEntry>* pieces);
  void WriteData(HostFile& file, uint64_t size, const std::vector<uint32_t>& chain);
  void AddProgress(uint64_t bytes);
  void Fail() { record_.AddError(DEVERR_COPY_FAILED); }

  CopyVolume& v_;
  // Held by value: a copy of the caller's counter pointer and total.
  CopyProgress progress_;
  DeviceRecord& record_;
  DataRun data_;
  FatTimeCache times_;
};

// Attributes are directory or archive, plus read-only when the host entry is read-only. The
// creation time fills the create and access fields.
fat::DirEntry MakeEntry(const ShortName& name, const HostEntry& host, uint32_t cluster, FatTimeCache& times) {
  fat::DirEntry e;
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.name, name.data(), sizeof e.name);
  e.attributes = host.isFolder ? fat::ATTR_DIRECTORY : fat::ATTR_ARCHIVE;
  if (host.readOnly) e.attributes |= fat::ATTR_READ_ONLY;
  FatTimeStamp created = times.Of(host.created);
  // Written two seconds after creation, carried into minutes, hours and days.
  FatTimeStamp written = times.Of(host.created + 2);
  e.createTime = created.time;
  e.createDate = created.date;
  e.accessDate = created.date;
  e.writeTime = written.time;
  e.writeDate = written.date;
  // Cluster 0x00012345 is stored as 0x0001 high and 0x2345 low.
  e.firstClusterHigh = static_cast<uint16_t>(cluster >> 16);
  e.firstClusterLow = static_cast<uint16_t>(cluster);
  e.fileSize = static_cast<uint32_t>(host.size);
  return e;
}

void FatCopier::CopyEntries(const HostFolder& host, const std::vector<HostEntry>& entries,
                            FolderWriter& folder) {
  size_t refused = 0;
  // Refused entries add the error once, however many there are; the planned entries are still
  // copied.
  std::vector<PlannedEntry> plan = PlanFolder(entries, &refused);
  if (refused) Fail();
  for (const PlannedEntry& entry : plan) {
    // After a failed command the remaining entries are skipped.
    if (v_.io.Failed()) return;
    if (entry.host->isFolder)
      CopyFolder(host, entry, folder);
    else
      CopyFile(host, entry, folder);
  }
}

bool FatCopier::Reserve(const PlannedEntry& entry, uint32_t dataClusters, FolderWriter& folder,
                        std::vector<fat::LongNameEntry>* pieces) {
  if (!entry.longName.empty())
    *pieces = BuildLongNameEntries(entry.longName, fat::ShortNameChecksum(entry.shortName.data()));
  const uint32_t count = EntrySlots(entry);
  // Both checks come before any cluster is taken. The free clusters must cover the data plus any
  // clusters the folder must grow by: a 3-cluster file whose entries need one new folder cluster
  // requires a FreeCount of at least 4.
  if (!folder.Fits(count) || v_.fat.FreeCount() < dataClusters + folder.ClustersNeeded(count)) {
    Fail();
    return false;
  }
  return true;
}

void FatCopier::CopyFile(const HostFolder& host, const PlannedEntry& entry, FolderWriter& folder) {
  HostFile file;
  // A file that cannot be opened adds the error and is skipped before anything is reserved.
  if (!file.OpenListed(host, *entry.host)) {
    Fail();
    return;
  }
  uint64_t size = entry.host->size;
  const uint32_t clusters = FileClusters(size, v_.geometry.bytesPerCluster);
  std::vector<fat::LongNameEntry> pieces;
  if (!Reserve(entry, clusters, folder, &pieces)) return;

  std::vector<uint32_t> chain;
  chain.reserve(clusters);
  // Each new cluster is linked from the one before, so the whole chain is in the FAT before the
  // entry naming its head is appended.
  for (uint32_t i = 0; i < clusters; ++i) chain.push_back(v_.fat.Take(chain.empty() ? 0 : chain.back()));
  // Long-name pieces go directly before their 8.3 entry, tied to it by the checksum that Reserve
  // built them with.
  if (!pieces.empty()) folder.Append(pieces.data(), static_cast<uint32_t>(pieces.size()));
  // An empty file has an empty chain and first cluster 0.
  fat::DirEntry e = MakeEntry(entry.shortName, *entry.host, chain.empty() ? 0 : chain.front(), times_);
  folder.Append(&e, 1);
  WriteData(file, size, chain);
}

void FatCopier::CopyFolder(const HostFolder& host, const PlannedEntry& entry, FolderWriter& folder) {
  std::vector<fat::LongNameEntry> pieces;
  // A folder needs one cluster for its own entries.
  if (!Reserve(entry, 1, folder, &pieces)) return;
  uint32_t cluster = v_.fat.Take(0);
  if (!pieces.empty()) folder.Append(pieces.data(), static_cast<uint32_t>(pieces.size()));
  fat::DirEntry e = MakeEntry(entry.shortName, *entry.host, cluster, times_);
  folder.Append(&e, 1);

  // "." and ".." copy the folder's own attributes and times; ".." names the
  // parent's first cluster, 0 for the root.
  FolderWriter child = FolderWriter::ForNewFolder(v_, cluster);
  fat::DirEntry dots[2] = {e, e};
  std::memcpy(dots[0].name, ".          ", 11);
  std::memcpy(dots[1].name, "..         ", 11);
  uint32_t parent = folder.ParentReference();
  dots[1].firstClusterHigh = static_cast<uint16_t>(parent >> 16);
  dots[1].firstClusterLow = static_cast<uint16_t>(parent);
  child.Append(dots, 2);

  HostFolder sub;
  std::vector<HostEntry> entries;
  std::vector<HostProblem> problems;
  // Failing to open or list the subfolder, or any entry it could not list, adds the error;
  // whatever was listed is still copied when the folder opened.
  if (!sub.OpenChild(host, entry.host->name) || !sub.List(&entries, &problems) || !problems.empty()) Fail();
  if (sub.IsOpen()) CopyEntries(sub, entries, child);
  // Flushed even when nothing could be copied into it.
  child.Flush();
}

void FatCopier::WriteData(HostFile& file, uint64_t size, const std::vector<uint32_t>& chain) {
  const FatVolume& g = v_.geometry;
  uint64_t left = size;
  bool readFailed = false;
  for (size_t i = 0; i < chain.size() && left > 0;) {
    // A run of consecutive clusters goes to consecutive sectors.
    size_t j = i + 1;
    while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;
    uint64_t sector = g.ClusterSector(chain[i]);
    uint64_t runBytes = uint64_t{j - i} * g.bytesPerCluster;
    while (runBytes > 0 && left > 0) {
      if (v_.io.Failed()) return;
      uint8_t* at = data_.At(sector);
      // Each piece is bounded by the run's room, the rest of this cluster run and the rest of the
      // file. With 4096-byte clusters, 3 consecutive clusters, 10000 bytes left and ample room,
      // the piece is 10000 bytes.
      size_t want = static_cast<size_t>(std::min<uint64_t>({data_.Room(), runBytes, left}));
      // After one short read no more reads are made, and every later piece is zeros.
      long long got = readFailed ? 0 : file.Read(at, want);
      if (got < static_cast<long long>(want)) {
        // The file shrank or could not be read: the rest is written as zeros.
        if (!readFailed) Fail();
        readFailed = true;
        got = std::max(got, 0LL);
      }
      std::memset(at + got, 0, want - static_cast<size_t>(got));
      data_.Take(want);
      // Advances by whole sectors to match Take's padding: 10000 bytes at 512 bytes per sector
      // moves 20 sectors.
      sector += (want + g.bytesPerSector - 1) / g.bytesPerSector;
      runBytes -= want;
      left -= want;
    }
    i = j;
  }
}

void FatCopier::AddProgress(uint64_t bytes) {
  // Without a counter, progress is not tracked at all.
  if (!progress_.bytesCopied) return;
  *progress_.bytesCopied += bytes;
  if (progress_.total != 0)
    record_.SetPercent(static_cast<uint32_t>(std::min<uint64_t>(100, *progress_.bytesCopied * 100 / progress_.total)));
}

// Writes the changed part of the FAT into every FAT copy, chunk by chunk,
// each chunk first to FAT 1 and then to the others.
void WriteFats(CopyVolume& v) {
  const FatVolume& g = v.geometry;
  // The dirty end can pass the table's size because Set widens the span by four bytes.
  size_t end = std::min(v.fat.DirtyEnd(), v.fat.Bytes().size());
  if (v.fat.DirtyBegin() >= end) return;
  // Sectors round outward: dirty bytes 1000 up to 1540 with 512-byte sectors give first 1 and last
  // 4, so sectors 1, 2 and 3 are written.
  uint32_t first = static_cast<uint32_t>(v.fat.DirtyBegin() / g.bytesPerSector);
  uint32_t last = static_cast<uint32_t>((end + g.bytesPerSector - 1) / g.bytesPerSector);
  for (uint32_t s = first; s < last; s += VolumeIo::kSectorsPerCommand) {
    uint32_t n = std::min(VolumeIo::kSectorsPerCommand, last - s);
    for (uint32_t copy = 0; copy < g.fatCount; ++copy)
      v.io.Write(g.fatSector + copy * g.sectorsPerFat + s, n, &v.fat.Bytes()[size_t{s} * g.bytesPerSector]);
  }
}

// FAT32: stores the free-cluster count and the next free cluster in FSInfo.
void UpdateFsInfo(CopyVolume& v) {
  const FatVolume& g = v.geometry;
  if (g.type != FatType::Fat32 || g.fsInfoSector == 0 || v.io.Failed() || StopRequested()) return;
  std::vector<uint8_t> sector(g.bytesPerSector);
  if (!v.io.Read(g.fsInfoSector, 1, sector.data())) return;
  fat::FsInfoSector info;
  std::memcpy(&info, sector.data(), sizeof info);
  // A sector whose three signatures do not all match is left as it is.
  if (info.leadSignature != fat::kFsInfoLeadSignature || info.structSignature != fat::kFsInfoStructSignature ||
      info.trailSignature != fat::kFsInfoTrailSignature)
    return;
  info.freeClusters = v.fat.FreeCount();
  // Once the cursor has reached the cluster limit, the next free cluster is written as unknown.
  info.nextFreeCluster = v.fat.NextFree() < g.clusterLimit ? v.fat.NextFree() : fat::kFsInfoUnknown;
  std::memcpy(sector.data(), &info, sizeof info);
  v.io.Write(g.fsInfoSector, 1, sector.data());
}

// The names of the list file: whitespace-separated words, at most `limit`;
// words longer than 50 characters are dropped with 0xa8. False when the
// file cannot be read.
bool ReadListFile(const std::string& path, uint16_t limit, std::vector<std::string>* names, DeviceRecord& record) {
  // The most words a list gives, each with a blank after it.
  constexpr size_t kMaxListBytes = size_t{UINT16_MAX} * (kMaxListWord + 1);
  std::string text;
  if (!ReadInputFile(path, kMaxListBytes, BeyondLimit::kReadFirstBytes, text).Ok()) return false;
  std::istringstream in(text);
  std::string word;
  // Words past `limit` are not read, and an overlong word still counts toward the limit: with mode
  // 3 and the words a, b, c, d, only a, b and c are read.
  for (uint16_t n = 0; n < limit && in >> word; ++n) {
    if (word.size() > kMaxListWord)
      record.AddError(DEVERR_COPY_FAILED);
    else
      names->push_back(word);
  }
  return true;
}

}  // namespace

void CopyFilesToFatPartition(SectorDevice& device, uint16_t mode, uint64_t bootLba, const CopyProgress& progress,
                             const std::string& sourceFolder, const std::string& listFileName,
                             DeviceRecord* record) {
  HostFolder source;
  std::vector<HostEntry> entries;
  std::vector<HostProblem> problems;
  bool listed = source.Open(sourceFolder);
  if (mode == kCopyWholeFolder) {
    listed = listed && source.List(&entries, &problems);
    // What cannot be copied is not passed over: the rest is copied, and the
    // copy fails.
    if (!problems.empty()) record->AddError(DEVERR_COPY_FAILED);
  } else {
    std::vector<std::string> names;
    // Adds a slash only when the folder is non-empty and lacks one: "src" and "list.txt" give
    // "src/list.txt".
    std::string slash = !sourceFolder.empty() && sourceFolder.back() != '/' ? "/" : "";
    if (!ReadListFile(sourceFolder + slash + listFileName, mode, &names, *record)) {
      record->AddError(DEVERR_COPY_FAILED);
      return;
    }
    for (const std::string& name : names) {
      HostEntry entry;
      HostProblem problem;
      // Each name that is not found adds the error, and the other names go on.
      if (listed && source.Find(name, &entry, &problem))
        entries.push_back(entry);
      else
        record->AddError(DEVERR_COPY_FAILED);
    }
  }
  if (!listed) {
    // A source that cannot be listed leaves the volume as it is.
    record->AddError(DEVERR_COPY_FAILED);
    return;
  }
  // Stopping here leaves the volume untouched, with no sector read.
  if (StopRequested()) return;

  VolumeIo io(device, *record);
  // At least one full boot sector, even on devices with smaller sectors.
  std::vector<uint8_t> boot(std::max<uint32_t>(device.SectorSize(), fat::kBootSectorBytes));
  FatVolume geometry;
  // A zero sector size or a failed read ends the copy without adding an error here.
  if (device.SectorSize() == 0 || !io.Read(bootLba, 1, boot.data())) return;
  if (!ParseBootSector(boot.data(), bootLba, device.SectorCount(), device.SectorSize(), &geometry)) {
    record->AddError(DEVERR_DISK_FORMAT);
    return;
  }
  io.SetVolume(bootLba, geometry.bytesPerSector, geometry.totalSectors);

  // Memory follows the volume's clusters, not the FAT size its boot sector claims.
  const uint32_t fatSectors = geometry.FatSectorsInUse();
  std::vector<uint8_t> fatBytes(size_t{fatSectors} * geometry.bytesPerSector);
  if (!io.Read(geometry.fatSector, fatSectors, fatBytes.data())) return;
  FatTable fat(geometry.type, geometry.clusterLimit, std::move(fatBytes));
  CopyVolume volume{geometry, io, fat};

  FolderWriter root = FolderWriter::ForRoot(volume);
  // When building the root writer failed a command, nothing is copied.
  if (io.Failed()) return;
  FatCopier copier(volume, progress, *record);
  copier.CopyEntries(source, entries, root);
  // The pending data go out before the root folder, the FAT copies and FSInfo.
  copier.FlushData();
  root.Flush();
  WriteFats(volume);
  UpdateFsInfo(volume);
}

}  // namespace trevik
