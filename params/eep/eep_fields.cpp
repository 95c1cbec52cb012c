/*
 * Builds the key table from the TREVIK_EEP_FIELDS list, taking each entry's offset and width from
 * the DeviceParamRecord field of the same name. Because the list order matches EepKey, a key's
 * index in the table is its EepKey value.
 */
#include "params/eep/eep_fields.h"

#include <array>
#include <cstddef>

#include "params/device_param_record.h"

namespace trevik {
namespace {

constexpr std::array<EepFieldSpec, static_cast<size_t>(EepKey::kCount)> kFields{{
#define TREVIK_EEP_SPEC(name, kind, chars) \
  {#name, EepKind::kind, offsetof(DeviceParamRecord, name), sizeof(DeviceParamRecord::name), chars},
    TREVIK_EEP_FIELDS(TREVIK_EEP_SPEC)
#undef TREVIK_EEP_SPEC
}};

}  // namespace

const EepFieldSpec& EepField(EepKey key) { return kFields[static_cast<size_t>(key)]; }

}  // namespace trevik
