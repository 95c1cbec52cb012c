#pragma once
// The program's version texts, made by the build (generated/build_info.h).
#include <string>
#include <string_view>

namespace trevik {

// The value of a version key ("ProductName", "FileVersion", "SpecialBuild",
// "Comments", "LegalCopyright", ...); empty for an unknown key.
std::string QueryVersionString(std::string_view key);

// "Version <FileVersion> (Build <SpecialBuild>)", built once and kept.
const std::string& GetVersionText();

// How many times GetVersionText built its text (it does so once).
int VersionTextBuilds();

}  // namespace trevik
