/*
 * Builds page models and reads or writes a record's fields as raw bytes for the page tests.
 * MakeModel picks the model factory by page kind. Bytes and SetBytes go through FieldBytes and
 * copy exactly the field's width, so a comparison covers the whole field, padding included.
 * ZeroRecord gives the all-zero record the tests start from.
 */
#pragma once
// Models of the pages over a zeroed record, with the defaults flag clear.
#include <cstring>
#include <memory>
#include <string>

#include "params/device_param_record.h"
#include "settings/model/hub_page_model.h"
#include "settings/model/test_page_model.h"
#include "settings/model/vendor_page_model.h"

namespace trevik::settings::test {

inline std::unique_ptr<PageModel> MakeModel(PageKind kind, ChipFamily family, DeviceParamRecord& record,
                                            const bool& useDefaults) {
  switch (kind) {
    case PageKind::VendorData: return MakeVendorModel(family, record, useDefaults);
    case PageKind::TestSetting: return MakeTestModel(family, record, useDefaults);
    // Any kind other than vendor data or test setting gets the hub model, which is built without a
    // family.
    default: return MakeHubModel(record, useDefaults);
  }
}

// The field's bytes as a string, for comparisons.
inline std::string Bytes(const DeviceParamRecord& record, EepKey field) {
  return std::string(FieldBytes(record, field), EepField(field).width);
}

// The caller must pass at least the field's width of bytes. Zero bytes inside the view are copied
// like any other byte.
inline void SetBytes(DeviceParamRecord& record, EepKey field, std::string_view bytes) {
  std::memcpy(FieldBytes(record, field), bytes.data(), EepField(field).width);
}

inline DeviceParamRecord ZeroRecord() {
  DeviceParamRecord record;
  std::memset(&record, 0, sizeof record);
  return record;
}

// The families the parameterised suites run over. Of these, only FAMILY_427 also has the hub page.
constexpr ChipFamily kFamilies[] = {FAMILY_426, FAMILY_421, FAMILY_427, FAMILY_JQMUFD};

}  // namespace trevik::settings::test
