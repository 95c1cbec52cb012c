#pragma once
// The CD-image builder: turns a prepared host folder into an ISO 9660 image
// file with a Joliet tree carrying the full names.
#include <cstdint>
#include <ctime>
#include <string>

namespace trevik {

// The request handed to the building thread, zero-filled before use.
struct [[gnu::packed]] IsoBuildParams {
  char sourceFolder[260];
  char imagePath[260];
  char volumeName[33];
};
static_assert(sizeof(IsoBuildParams) == 553);

struct IsoBuildResult {
  bool ok = false;
  std::string error;        // why the build failed
  uint64_t fileBytes = 0;   // sum of the file sizes read
  uint64_t imageBytes = 0;  // size of the image written
  uint32_t fileCount = 0;
  uint32_t folderCount = 0;
};

// Builds the image of `sourceFolder` at `imagePath`; a blank volume name
// becomes the build date "YYYYMMDD". The image is written beside its place
// and moved there only when complete: a failed build leaves no image and
// any older image at that path untouched.
IsoBuildResult BuildIsoImageFile(const std::string& sourceFolder, const std::string& imagePath,
                                 const std::string& volumeName);
// The same with the dates of a given build time instead of the clock's.
IsoBuildResult BuildIsoImageFile(const std::string& sourceFolder, const std::string& imagePath,
                                 const std::string& volumeName, time_t buildTime);

// The builder as the building thread calls it: 1 when the image was built,
// 0 when not, with the reason on the debugger output.
int BuildIsoImage(const char* sourceFolder, const char* imagePath, const char* volumeName);
int BuildIsoImage(const IsoBuildParams& params);

}  // namespace trevik
