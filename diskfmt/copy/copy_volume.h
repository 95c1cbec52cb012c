#pragma once
// What every part of a copy shares: the volume's geometry, its sector I/O
// and its FAT in memory.
#include "diskfmt/copy/fat_table.h"
#include "diskfmt/copy/fat_volume.h"
#include "diskfmt/copy/volume_io.h"

namespace trevik::fatcopy {

struct CopyVolume {
  const FatVolume& geometry;
  VolumeIo& io;
  FatTable& fat;
};

}  // namespace trevik::fatcopy
