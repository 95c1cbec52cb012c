/*
 * Serialises a settled IsoImagePlan into an ImageOutput front to back. The steps are: reserved
 * room, system area, then the primary, Joliet and terminator descriptors. Each tree's directory
 * sectors come next, followed by its little- and big-endian path tables. Then comes the file data
 * through AppendFiles, and finally the trailing zeros. No offset is worked out here, since every
 * extent and size is read from the plan. The final position is compared with plan.totalSectors, so
 * any disagreement between what was written and what the records point at fails the build.
 */
#include "diskfmt/iso/iso_image_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diskfmt/iso/iso_dates.h"

namespace trevik::iso {

namespace {

constexpr char kApplication[] = "Korvan Tech. Inc";

// Dates shared by both trees: every directory record carries recorded, and both descriptors carry
// created and modified.
struct TreeDates {
  RecordingDate recorded;
  DescriptorDate created;
  DescriptorDate modified;
};

void FillBlanks(uint8_t* field, size_t size) { std::memset(field, ' ', size); }

// UCS-2 blanks (00 20); an odd last byte stays 0.
void FillUcs2Blanks(uint8_t* field, size_t size) {
  // Zeroed first so an odd-sized field keeps a 0 last byte; a 5-byte field ends up 00 20 00 20 00.
  std::memset(field, 0, size);
  for (size_t i = 0; i + 1 < size; i += 2) field[i + 1] = ' ';
}

void PutUcs2(uint8_t* field, size_t size, const std::u16string& text) {
  // Big-endian UCS-2 from the start of the field, over the blanks already there; characters that
  // would not fit whole are dropped, so a 32-byte field takes at most 16.
  for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) {
    field[2 * i] = static_cast<uint8_t>(text[i] >> 8);
    field[2 * i + 1] = static_cast<uint8_t>(text[i]);
  }
}

DirectoryRecordHead RecordHead(uint32_t identifierLength, uint32_t extent, uint32_t dataLength, bool isDirectory,
                               const RecordingDate& date) {
  DirectoryRecordHead head{};
  // The record length follows from the identifier length alone, so records with equal identifier
  // lengths have equal lengths.
  head.length = static_cast<uint8_t>(DirectoryRecordLength(identifierLength));
  head.extent.Set(extent);
  head.dataLength.Set(dataLength);
  head.date = date;
  head.flags = isDirectory ? kFlagDirectory : 0;
  head.volumeSequenceNumber.Set(1);
  head.identifierLength = static_cast<uint8_t>(identifierLength);
  return head;
}

VolumeDescriptor Descriptor(uint8_t type) {
  VolumeDescriptor d{};
  d.type = type;
  std::memcpy(d.standardIdentifier, "CD001", 5);
  d.version = 1;
  return d;
}

// The primary and Joliet descriptors share one layout. The joliet flag picks the supplementary
// type, UCS-2 blanks and the UCS-2 volume name. Otherwise the d-character name is copied over
// spaces and cut to the field.
VolumeDescriptor TreeDescriptor(const IsoImagePlan& plan, const PlannedTree& tree, bool joliet,
                                const TreeDates& dates) {
  VolumeDescriptor d = Descriptor(joliet ? kDescriptorSupplementary : kDescriptorPrimary);
  auto blanks = joliet ? FillUcs2Blanks : FillBlanks;
  blanks(d.systemIdentifier, sizeof d.systemIdentifier);
  if (joliet) {
    PutUcs2(d.volumeIdentifier, sizeof d.volumeIdentifier, plan.jolietVolumeIdentifier);
    d.escapeSequences[0] = 0x25;
    d.escapeSequences[1] = 0x2F;
    d.escapeSequences[2] = 0x45;
  } else {
    FillBlanks(d.volumeIdentifier, sizeof d.volumeIdentifier);
    std::memcpy(d.volumeIdentifier, plan.isoVolumeIdentifier.data(),
                std::min(plan.isoVolumeIdentifier.size(), sizeof d.volumeIdentifier));
  }
  d.volumeSpaceSize.Set(plan.totalSectors);
  d.volumeSetSize.Set(1);
  d.volumeSequenceNumber.Set(1);
  d.logicalBlockSize.Set(kSectorSize);
  d.pathTableSize.Set(tree.pathTableSize);
  PutLe32(d.lPathTable, tree.lPathTable);
  PutBe32(d.mPathTable, tree.mPathTable);
  // directories.front() is taken as the root; its record uses the single identifier byte 0 and
  // covers all its sectors.
  const PlannedDirectory& root = tree.directories.front();
  d.root.head = RecordHead(1, root.extent, root.sectors * kSectorSize, true, dates.recorded);
  d.root.identifier = 0;
  blanks(d.volumeSetIdentifier, sizeof d.volumeSetIdentifier);
  blanks(d.publisherIdentifier, sizeof d.publisherIdentifier);
  blanks(d.dataPreparerIdentifier, sizeof d.dataPreparerIdentifier);
  blanks(d.applicationIdentifier, sizeof d.applicationIdentifier);
  if (joliet)
    PutUcs2(d.applicationIdentifier, sizeof d.applicationIdentifier, std::u16string(std::begin(kApplication), std::end(kApplication) - 1));
  else
    std::memcpy(d.applicationIdentifier, kApplication, sizeof kApplication - 1);
  blanks(d.copyrightFileIdentifier, sizeof d.copyrightFileIdentifier);
  blanks(d.abstractFileIdentifier, sizeof d.abstractFileIdentifier);
  blanks(d.bibliographicFileIdentifier, sizeof d.bibliographicFileIdentifier);
  d.created = dates.created;
  d.modified = dates.modified;
  // Expiry and effective dates are written as unspecified.
  d.expires = UnspecifiedDescriptorDate();
  d.effective = UnspecifiedDescriptorDate();
  d.fileStructureVersion = 1;
  return d;
}

// Lays out one directory's records exactly as the plan measured them.
void SerialiseDirectory(const IsoImagePlan& plan, const PlannedTree& tree, const PlannedDirectory& directory,
                        const RecordingDate& date, std::vector<uint8_t>& bytes) {
  // The buffer is sized to the directory's planned sectors and zeroed, so any byte no record
  // writes stays zero.
  bytes.assign(size_t{directory.sectors} * kSectorSize, 0);
  uint32_t offset = 0;
  auto put = [&](const uint8_t* identifier, uint32_t identifierLength, uint32_t extent, uint32_t dataLength,
                 bool isDirectory) {
    uint32_t length = DirectoryRecordLength(identifierLength);
    // PlaceRecord gives the record's offset from the running offset and its length; the running
    // offset then moves past the record.
    offset = PlaceRecord(offset, length);
    DirectoryRecordHead head = RecordHead(identifierLength, extent, dataLength, isDirectory, date);
    std::memcpy(&bytes[offset], &head, sizeof head);
    std::memcpy(&bytes[offset + sizeof head], identifier, identifierLength);
    offset += length;
  };
  const PlannedDirectory& parent = tree.directories[directory.parent];
  const uint8_t self = 0, up = 1;
  // Each directory starts with its own entry (identifier byte 0) and its parent's (byte 1), then
  // the planned records in their order.
  put(&self, 1, directory.extent, directory.sectors * kSectorSize, true);
  put(&up, 1, parent.extent, parent.sectors * kSectorSize, true);
  for (const PlannedRecord& record : directory.records) {
    uint32_t extent, dataLength;
    if (record.isDirectory) {
      const PlannedDirectory& child = tree.directories[record.target];
      extent = child.extent;
      dataLength = child.sectors * kSectorSize;
    } else {
      const PlannedFile& file = plan.files[record.target];
      extent = file.extent;
      // A file's record gives its exact planned size, cut to 32 bits, while its data is padded to
      // whole sectors when appended.
      dataLength = static_cast<uint32_t>(file.size);
    }
    put(record.identifier.data(), static_cast<uint32_t>(record.identifier.size()), extent, dataLength,
        record.isDirectory);
  }
}

std::vector<uint8_t> PathTable(const PlannedTree& tree, bool bigEndian) {
  // Written as whole sectors, zero beyond the last record.
  std::vector<uint8_t> bytes(size_t{tree.pathTableSectors} * kSectorSize, 0);
  size_t offset = 0;
  for (uint32_t index : tree.pathTableOrder) {
    const PlannedDirectory& directory = tree.directories[index];
    PathTableRecordHead head{};
    head.identifierLength = static_cast<uint8_t>(directory.identifier.size());
    // The parent link is the parent's path-table number, not its index in directories.
    uint16_t parentNumber = tree.directories[directory.parent].number;
    (bigEndian ? PutBe32 : PutLe32)(head.extent, directory.extent);
    (bigEndian ? PutBe16 : PutLe16)(head.parentNumber, parentNumber);
    std::memcpy(&bytes[offset], &head, sizeof head);
    std::memcpy(&bytes[offset + sizeof head], directory.identifier.data(), directory.identifier.size());
    // The next head starts PathTableRecordLength of the identifier length further on, not at
    // sizeof head plus the identifier.
    offset += PathTableRecordLength(head.identifierLength);
  }
  return bytes;
}

bool WriteTree(const IsoImagePlan& plan, const PlannedTree& tree, const RecordingDate& date, ImageOutput& out,
               std::string& error) {
  std::vector<uint8_t> bytes;
  for (const PlannedDirectory& directory : tree.directories) {
    SerialiseDirectory(plan, tree, directory, date, bytes);
    if (!out.Write(bytes.data(), bytes.size(), error)) return false;
  }
  // Little-endian first, then big-endian; this order has to match the extents put in lPathTable
  // and mPathTable.
  for (bool bigEndian : {false, true}) {
    bytes = PathTable(tree, bigEndian);
    if (!out.Write(bytes.data(), bytes.size(), error)) return false;
  }
  return true;
}

}  // namespace

bool WriteIsoImage(const IsoImagePlan& plan, time_t buildTime, ImageOutput& out, std::string& error) {
  // All three dates come from buildTime, with modified one second after created, so one build time
  // always yields the same dates.
  TreeDates dates{MakeRecordingDate(buildTime), MakeDescriptorDate(buildTime), MakeDescriptorDate(buildTime + 1)};
  VolumeDescriptor descriptors[3] = {TreeDescriptor(plan, plan.iso, false, dates),
                                     TreeDescriptor(plan, plan.joliet, true, dates),
                                     Descriptor(kDescriptorTerminator)};
  // Reserve comes before any byte is written, so a disk without room for the whole image fails at
  // once.
  if (!out.Reserve(uint64_t{plan.totalSectors} * kSectorSize, error) ||
      !out.WriteZeros(uint64_t{kSystemAreaSectors} * kSectorSize, error) ||
      !out.Write(descriptors, sizeof descriptors, error) ||
      !WriteTree(plan, plan.iso, dates.recorded, out, error) ||
      !WriteTree(plan, plan.joliet, dates.recorded, out, error))
    return false;
  std::vector<DataFile> files;
  files.reserve(plan.files.size());
  // AppendFiles writes the files back to back in this order, so plan.files must be in the order of
  // their extents.
  for (const PlannedFile& file : plan.files) files.push_back({file.hostPath, file.size, file.identity});
  if (!out.AppendFiles(files, error)) return false;
  if (!out.WriteZeros(uint64_t{kTrailingZeroSectors} * kSectorSize, error)) return false;
  // A mismatch means some extent in the records would point at the wrong bytes, so the image is
  // refused.
  if (out.Position() != uint64_t{plan.totalSectors} * kSectorSize) {
    error = "internal error: the image does not match its plan";
    return false;
  }
  return true;
}

}  // namespace trevik::iso
