/*
 * Copies a pre-check's measured sizes into the family record; a size left unset keeps the record's
 * earlier value.
 */
#include "params/precheck/source_measures.h"

namespace trevik {

void StoreMeasuredSizes(const MeasuredSizes& sizes, DeviceParamRecord& params) {
  if (sizes.pub1) params.pub1Bytes = *sizes.pub1;
  if (sizes.sec) params.secBytes = *sizes.sec;
  if (sizes.pub2) params.pub2Bytes = *sizes.pub2;
  if (sizes.isoFolder) params.isoFolderBytes = *sizes.isoFolder;
  if (sizes.isoFile) params.isoFileBytes = *sizes.isoFile;
}

}  // namespace trevik
