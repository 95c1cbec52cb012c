/*
 * Answers version keys from a fixed table and builds the displayed version text once, counting how
 * often it was built.
 */
#include "app/core/version_info.h"

#include "build_info.h"

namespace trevik {
namespace {

// Two-level stringizing expands the version macros before quoting them, so major 1, minor 2 and
// patch 3 give "1, 2, 3, 0".
#define TREVIK_STR2(x) #x
#define TREVIK_STR(x) TREVIK_STR2(x)
constexpr const char* kFileVersion = TREVIK_STR(TREVIK_VERSION_MAJOR) ", " TREVIK_STR(
    TREVIK_VERSION_MINOR) ", " TREVIK_STR(TREVIK_VERSION_PATCH) ", 0";

struct VersionKey {
  std::string_view key;
  const char* value;
};

constexpr VersionKey kVersionKeys[] = {
    {"ProductName", "Trevik Application"},
    {"FileVersion", kFileVersion},
    {"ProductVersion", kFileVersion},
    {"SpecialBuild", "0"},
    {"Comments", "Production console for USB flash disks"},
    {"LegalCopyright", "Copyright (C) The Trevik developers. All rights reserved."},
    {"FileDescription", "Trevik production console"},
    {"InternalName", "Trevik"},
    {"OriginalFilename", "trevik"},
};

int g_versionTextBuilds = 0;

}  // namespace

std::string QueryVersionString(std::string_view key) {
  for (const VersionKey& entry : kVersionKeys)
    if (entry.key == key) return entry.value;
  return {};
}

const std::string& GetVersionText() {
  // A function-local static is initialised once, even with concurrent callers, so the build
  // counter stays at 1.
  static const std::string text = [] {
    ++g_versionTextBuilds;
    return "Version " + QueryVersionString("FileVersion") + " (Build " + QueryVersionString("SpecialBuild") + ")";
  }();
  return text;
}

int VersionTextBuilds() { return g_versionTextBuilds; }

}  // namespace trevik
