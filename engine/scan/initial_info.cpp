/*
 * Holds one writer per family in atomics; WriteInitialInfo runs it and does nothing while the
 * family's slot is still null.
 */
#include "engine/scan/initial_info.h"

#include <atomic>

namespace trevik {

namespace {

std::atomic<InitialInfoWriter> g_writers[3] = {};

}  // namespace

void BindInitialInfoWriter(InitialInfo family, InitialInfoWriter writer) {
  g_writers[static_cast<int>(family)].store(writer);
}

void WriteInitialInfo(InitialInfo family, DeviceRecord& record) {
  if (InitialInfoWriter writer = g_writers[static_cast<int>(family)].load()) writer(record);
}

}  // namespace trevik
