/*
 * Prepares a CD-image build. IsoBuildRefusal checks the source and image paths. MakeIsoBuildParams
 * copies them, together with g_volumeName, into the fixed-size request. DiskImageBuilder wraps
 * BuildIsoImageFile for the building thread.
 */
#include "settings/model/iso_build_job.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "params/file/param_path.h"

namespace trevik::settings {

char g_volumeName[32];

IsoBuilder DiskImageBuilder() {
  return [](const IsoBuildParams& params) {
    return BuildIsoImageFile(params.sourceFolder, params.imagePath, params.volumeName);
  };
}

std::string IsoBuildRefusal(const std::string& sourceFolder, const std::string& imagePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source = fs::canonical(ResolveParamPath(sourceFolder), ec);
  // The second test of ec catches an is_empty error, which makes is_empty return false. A source
  // that cannot be resolved refuses the build in the same way.
  if (ec || fs::is_empty(source, ec) || ec)
    return "The source file folder is empty or cannot be read, no image is built!!!";
  const fs::path image = fs::weakly_canonical(ResolveParamPath(imagePath), ec);
  // The image counts as inside when every component of the source path begins the image path. For
  // example, /data/src matches /data/src/out.iso, but /data/src does not match /data/src2/out.iso.
  // If the image path fails to resolve, this test is skipped.
  const auto [end, rest] = std::mismatch(source.begin(), source.end(), image.begin(), image.end());
  if (!ec && end == source.end()) return "The image file must not lie inside its source file folder!!!";
  return {};
}

IsoBuildParams MakeIsoBuildParams(const std::string& sourceFolder, const std::string& imagePath) {
  IsoBuildParams params;
  std::memset(&params, 0, sizeof params);
  std::memcpy(params.volumeName, g_volumeName, strnlen(g_volumeName, sizeof g_volumeName - 1));
  // Each copy stops at least one byte short of its buffer, so the earlier zero-fill leaves a
  // terminating NUL; a longer path is cut.
  std::memcpy(params.imagePath, imagePath.data(), std::min(imagePath.size(), sizeof params.imagePath - 1));
  std::memcpy(params.sourceFolder, sourceFolder.data(), std::min(sourceFolder.size(), sizeof params.sourceFolder - 1));
  return params;
}

}  // namespace trevik::settings
