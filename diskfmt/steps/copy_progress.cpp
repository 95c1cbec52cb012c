#include "diskfmt/steps/copy_progress.h"

#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

bool On(char option) { return OptionValue(option) == '1'; }
bool Named(const char (&field)[260]) { return !FieldText(field).empty(); }

}  // namespace

uint64_t CopyProgressTotal(uint8_t chipCode, const DeviceParamRecord& p, bool namedSourcesOnly) {
  auto counts = [&](char option, bool named) { return On(option) && (!namedSourcesOnly || named); };
  const bool autorun = On(p.AutorunOption);
  const bool pub2 = On(p.Pub2Option);
  const bool image = namedSourcesOnly ? Named(p.ISOFile) : true;
  uint64_t total = 0;
  if (counts(p.Pub1Option, Named(p.Pub1Folder))) total += p.pub1Bytes;
  if (counts(p.SecOption, Named(p.SecFolder))) total += p.secBytes;
  switch (RecordFamilyOf(chipCode)) {
    case FAMILY_426:  // QD426: no Autorun area
      if (counts(p.Pub2Option, Named(p.Pub2Folder))) total += p.pub2Bytes;
      break;
    case FAMILY_421:  // QD421: the Autorun area may hold a folder beside its image
      if (counts(p.Pub2Option, Named(p.Pub2Folder)) && !autorun) total += p.pub2Bytes;
      if (!pub2 && autorun) {
        if (image) total += p.isoFileBytes;
        if (!On(p.CDFSOnly) && (!namedSourcesOnly || Named(p.ISOFolder))) total += p.isoFolderBytes;
      }
      break;
    case FAMILY_427:  // QD427 and JQM-UFD
    case FAMILY_JQMUFD:
      if (counts(p.Pub2Option, Named(p.Pub2Folder)) && !autorun) total += p.pub2Bytes;
      if (!pub2 && autorun && image) total += p.isoFileBytes;
      break;
    default:
      break;
  }
  return total;
}

}  // namespace trevik
