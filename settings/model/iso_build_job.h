#pragma once
// The CD-image build behind the partition pages' Autorun ">>": the checks
// made before it, and the builder the building thread runs.
#include <functional>
#include <string>

#include "diskfmt/iso/iso_image_builder.h"

namespace trevik::settings {

// The volume name last entered: at most 31 bytes of UTF-8, NUL-terminated;
// cleared when the volume-name dialog opens.
extern char g_volumeName[32];

using IsoBuilder = std::function<IsoBuildResult(const IsoBuildParams&)>;
// The ISO 9660 builder of the disk formats.
IsoBuilder DiskImageBuilder();

// Why the build may not start, or empty: nothing to image in the source
// folder, or the image would be written inside the folder it images.
std::string IsoBuildRefusal(const std::string& sourceFolder, const std::string& imagePath);

// The request for the building thread, zero-filled, then filled in.
IsoBuildParams MakeIsoBuildParams(const std::string& sourceFolder, const std::string& imagePath);

inline constexpr char kBuildCanceled[] =
    "Build operation canceled, please select source file foler and image file name again!!!";
inline constexpr char kBuildFailed[] =
    "Build operation failed, please select source file foler and image file name again!!!";
inline constexpr char kBuildingCaption[] = "Building Msg";
inline constexpr char kBuildingText[] = "ISO Image is building, please wait a monent";

}  // namespace trevik::settings
