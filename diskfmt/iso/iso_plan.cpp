/*
 * Plans both directory trees of the image and where every extent goes, before a byte is written.
 * PlanIsoImage runs a TreePlanner over the source tree once per tree kind. Each walk settles a
 * folder's names, sorts its records, appends the version to files and recurses into subfolders,
 * filling the directories along with, at the same indices, the source nodes of their records and
 * the host paths. Files are then numbered in ISO tree order, the Joliet file records get the same
 * numbers through their source nodes, and both trees, their path tables and the file extents are
 * laid out in turn.
 */
#include "diskfmt/iso/iso_plan.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "diskfmt/iso/iso_names.h"

namespace trevik::iso {

namespace {

struct IsoTreeRules {
  using Name = std::string;
  static constexpr size_t kLimit = kMaxIsoNameLength;
  static Name Natural(const SourceNode& node) { return IsoName(node.name, node.isDirectory); }
  static std::vector<uint8_t> Encode(const Name& name) { return {name.begin(), name.end()}; }
  static std::vector<uint8_t> Version() { return {';', '1'}; }
};

struct JolietTreeRules {
  using Name = std::u16string;
  static constexpr size_t kLimit = kMaxJolietNameLength;
  static Name Natural(const SourceNode& node) { return JolietName(node.name); }
  // Big-endian UCS-2, high byte first: 'A' (0x0041) becomes 00 41, so the byte length is twice the
  // name's.
  static std::vector<uint8_t> Encode(const Name& name) {
    std::vector<uint8_t> bytes;
    bytes.reserve(name.size() * 2);
    for (char16_t c : name) {
      bytes.push_back(static_cast<uint8_t>(c >> 8));
      bytes.push_back(static_cast<uint8_t>(c));
    }
    return bytes;
  }
  static std::vector<uint8_t> Version() { return {0, ';', 0, '1'}; }
};

// Walks the source tree once for one tree kind, depth first, so directories
// land in extent order; remembers which source node every record names.
template <class Rules>
class TreePlanner {
 public:
  TreePlanner(PlannedTree& tree, std::vector<std::vector<const SourceNode*>>& recordSources,
              std::vector<std::string>& hostPaths)
      : tree_(tree), recordSources_(recordSources), hostPaths_(hostPaths) {}

  // Returns the new directory's index. It is pushed before its subfolders, so every parent's index
  // is lower than its children's. Because the recursion pushes more directories and can move the
  // vector's elements, this one is reached only by index, and its records are moved in at the end.
  uint32_t AddDirectory(const SourceNode& node, uint32_t parent, std::vector<uint8_t> identifier,
                        const std::string& hostPath) {
    uint32_t index = static_cast<uint32_t>(tree_.directories.size());
    tree_.directories.push_back({});
    tree_.directories[index].identifier = std::move(identifier);
    tree_.directories[index].parent = parent;
    recordSources_.push_back({});
    hostPaths_.push_back(hostPath);

    std::vector<NameRequest<typename Rules::Name>> requests;
    requests.reserve(node.children.size());
    for (const SourceNode& child : node.children) requests.push_back({Rules::Natural(child), child.isDirectory});
    auto names = SettleFolderNames(requests, Rules::kLimit);

    // Indices are sorted rather than the children, so names[k] and node.children[k] keep matching.
    std::vector<size_t> order(node.children.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return IdentifierLess(names[a], node.children[a].isDirectory, names[b], node.children[b].isDirectory);
    });

    std::vector<PlannedRecord> records(order.size());
    std::vector<const SourceNode*> sources(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const SourceNode& child = node.children[order[i]];
      records[i].identifier = Rules::Encode(names[order[i]]);
      records[i].isDirectory = child.isDirectory;
      // PlanIsoImage matches the ISO and Joliet file records through these pointers, since both
      // walks point at the same source nodes.
      sources[i] = &child;
    }
    // Subfolders are walked only after every record of this folder is built. Directory identifiers
    // get no version and double as the subfolder's path table identifier.
    for (size_t i = 0; i < order.size(); ++i) {
      if (!records[i].isDirectory) {
        auto version = Rules::Version();
        records[i].identifier.insert(records[i].identifier.end(), version.begin(), version.end());
        continue;
      }
      // The host path grows by the host name, not the settled one, so file paths built from it
      // lead to the host file.
      records[i].target = AddDirectory(*sources[i], index, records[i].identifier, hostPath + "/" + sources[i]->name);
    }
    tree_.directories[index].records = std::move(records);
    recordSources_[index] = std::move(sources);
    return index;
  }

 private:
  PlannedTree& tree_;
  std::vector<std::vector<const SourceNode*>>& recordSources_;
  std::vector<std::string>& hostPaths_;
};

// The longest names, with their version, keep every record within its byte.
static_assert(DirectoryRecordLength(kMaxIsoNameLength + 2) <= kMaxDirectoryRecordLength);
// ISO: 31 + 2 = 33 bytes, so 66. Joliet: 132 bytes, even, so 33 + 132 + 1 = 166.
static_assert(DirectoryRecordLength(2 * (kMaxJolietNameLength + 2)) <= kMaxDirectoryRecordLength);

uint32_t SectorsFor(uint64_t bytes) { return static_cast<uint32_t>((bytes + kSectorSize - 1) / kSectorSize); }

uint32_t DirectorySectors(const PlannedDirectory& directory) {
  // Each takes 34 bytes (33 + 1 + 0), so the first record starts at 68, and an empty folder needs
  // one sector.
  uint32_t offset = 2 * DirectoryRecordLength(1);  // "." and ".."
  for (const PlannedRecord& record : directory.records) {
    uint32_t length = DirectoryRecordLength(static_cast<uint32_t>(record.identifier.size()));
    // A record that would cross a sector starts at the next one: after an end at 2040, a 40-byte
    // record moves to 2048 and ends at 2088, which makes two sectors.
    offset = PlaceRecord(offset, length) + length;
  }
  return SectorsFor(offset);
}

// Extents from `next`, then the L and M path tables; returns the sector
// after the M table.
uint32_t LayOutTree(PlannedTree& tree, uint32_t next) {
  for (PlannedDirectory& directory : tree.directories) {
    directory.sectors = DirectorySectors(directory);
    directory.extent = next;
    next += directory.sectors;
  }
  std::vector<uint32_t> depth(tree.directories.size(), 0);
  // One forward pass suffices because every parent has a lower index; the root, its own parent,
  // stays at depth 0.
  for (uint32_t i = 1; i < tree.directories.size(); ++i) depth[i] = depth[tree.directories[i].parent] + 1;
  tree.pathTableOrder.resize(tree.directories.size());
  std::iota(tree.pathTableOrder.begin(), tree.pathTableOrder.end(), 0u);
  // Stable, so within one depth directories keep their depth-first order: siblings stay in record
  // order and follow their parents' order.
  std::stable_sort(tree.pathTableOrder.begin(), tree.pathTableOrder.end(),
                   [&](uint32_t a, uint32_t b) { return depth[a] < depth[b]; });
  uint32_t size = 0;
  for (uint32_t n = 0; n < tree.pathTableOrder.size(); ++n) {
    PlannedDirectory& directory = tree.directories[tree.pathTableOrder[n]];
    directory.number = static_cast<uint16_t>(n + 1);
    size += PathTableRecordLength(static_cast<uint32_t>(directory.identifier.size()));
  }
  tree.pathTableSize = size;
  tree.pathTableSectors = SectorsFor(size);
  // The M table follows the L table, each pathTableSectors long. A root alone makes a 10-byte
  // table (8 + 1 + 1).
  tree.lPathTable = next;
  tree.mPathTable = next + tree.pathTableSectors;
  return tree.mPathTable + tree.pathTableSectors;
}

}  // namespace

bool PlanIsoImage(const SourceNode& root, const std::string& rootPath, const std::string& volumeName,
                  IsoImagePlan& plan, std::string& error) {
  plan = IsoImagePlan{};
  plan.isoVolumeIdentifier = IsoVolumeIdentifier(volumeName);
  plan.jolietVolumeIdentifier = JolietVolumeIdentifier(volumeName);

  std::vector<std::vector<const SourceNode*>> isoSources, jolietSources;
  std::vector<std::string> hostPaths, jolietHostPaths;
  TreePlanner<IsoTreeRules>(plan.iso, isoSources, hostPaths).AddDirectory(root, 0, {0}, rootPath);
  TreePlanner<JolietTreeRules>(plan.joliet, jolietSources, jolietHostPaths).AddDirectory(root, 0, {0}, rootPath);
  // Both walks add one directory per source folder, so checking the ISO tree bounds the Joliet
  // numbers too.
  if (plan.iso.directories.size() > kMaxDirectories) {
    error = "too many folders for the path tables: " + std::to_string(plan.iso.directories.size()) +
            " (at most " + std::to_string(kMaxDirectories) + ")";
    return false;
  }

  // Files take their extents in the order of the ISO tree; the Joliet
  // records point to the same files.
  std::unordered_map<const SourceNode*, uint32_t> fileIndex;
  for (size_t d = 0; d < plan.iso.directories.size(); ++d) {
    auto& records = plan.iso.directories[d].records;
    for (size_t r = 0; r < records.size(); ++r) {
      if (records[r].isDirectory) continue;
      const SourceNode* source = isoSources[d][r];
      std::string path = hostPaths[d] + "/" + source->name;
      if (source->size > UINT32_MAX) {
        error = "file of 4 GiB or more cannot be recorded: " + path;
        return false;
      }
      records[r].target = static_cast<uint32_t>(plan.files.size());
      fileIndex[source] = records[r].target;
      plan.files.push_back({std::move(path), source->size, source->identity, 0});
    }
  }
  for (size_t d = 0; d < plan.joliet.directories.size(); ++d) {
    auto& records = plan.joliet.directories[d].records;
    // at() finds every file, since both walks record the same source nodes.
    for (size_t r = 0; r < records.size(); ++r)
      if (!records[r].isDirectory) records[r].target = fileIndex.at(jolietSources[d][r]);
  }

  uint64_t next = LayOutTree(plan.iso, kFirstDirectorySector);
  next = LayOutTree(plan.joliet, static_cast<uint32_t>(next));
  plan.firstDataSector = static_cast<uint32_t>(next);
  // Once next passes UINT32_MAX the loop stops and leaves later extents at 0; the check after the
  // trailing sectors then fails the plan.
  for (PlannedFile& file : plan.files) {
    if (next > UINT32_MAX) break;
    file.extent = static_cast<uint32_t>(next);
    next += SectorsFor(file.size);
  }
  next += kTrailingZeroSectors;
  if (next > UINT32_MAX) {
    error = "the image would exceed the size the volume descriptor can record";
    return false;
  }
  plan.totalSectors = static_cast<uint32_t>(next);
  return true;
}

}  // namespace trevik::iso
