// Turns disk image files into seeds of the image targets (the sparse record
// format): image_seeds IMAGE OUT.
#include <cstdio>
#include <fstream>
#include <vector>

#include "diskfmt/sector_device.h"
#include "fuzz/sparse_image.h"

// Copies a disk image file into the sparse record format of the image fuzz targets and writes the
// records to OUT. Only sectors holding a nonzero byte are stored, up to kImageSectors.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: image_seeds IMAGE OUT\n");
    return 2;
  }
  trevik::ImageFileSectorDevice file(argv[1]);
  if (!file.IsOpen()) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  trevik::fuzz::SparseImage image(nullptr, 0);
  std::vector<uint8_t> sector(trevik::fuzz::kImageSectorBytes);
  const std::vector<uint8_t> zero(sector.size(), 0);
  // Sectors past the image end or the sparse limit are dropped.
  for (uint64_t lba = 0; lba < file.SectorCount() && lba < trevik::fuzz::kImageSectors; ++lba) {
    // A failed read exits with 1 before OUT is written.
    if (!file.Read(lba, 1, sector.data())) return 1;
    if (sector != zero) image.Write(lba, 1, sector.data());
  }
  const std::vector<uint8_t> records = image.Records();
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(records.data()), records.size());
  return 0;
}
