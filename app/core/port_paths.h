#pragma once
// The ports' device paths as the device-control library reports them.
#include "app/core/run_control.h"

namespace trevik {

// Asks the library for the port states again (when it is bound).
void RefreshLibrary();

// The path the library reports for `port`; null when it reports none or is
// not bound.
const char* PortPath(int port);

// Stores a reported path; a longer one keeps its first 259 characters.
void StorePath(PortRecord& port, const char* path);

// True when `path` is the one the port stored (an empty stored path is no
// path).
bool SamePath(const PortRecord& port, const char* path);

}  // namespace trevik
