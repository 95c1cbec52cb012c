#pragma once
#include <string>
#include <string_view>

namespace trevik {

// 1 when another copy of the program holds the name built from `base` and
// `options`, else 0. The first call takes an exclusive lock on a file named
// after it in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// temporary folder) and keeps it until the process ends; a lock file that
// exists but may not be opened counts as held. Every later call returns 0.
int IsAnotherInstanceRunning(std::string_view base, unsigned options);

// The lock file that stands for `name`.
std::string InstanceLockPath(const std::string& name);
// The first copy's local socket for `name`, beside the lock file: copies
// of other users or sessions never meet there.
std::string InstanceSocketPath(const std::string& name);

}  // namespace trevik
