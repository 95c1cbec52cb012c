/*
 * Entry points of the image build. The tree under the source folder is read and planned, an output
 * is opened, the plan is written through it, and the build succeeds only once the output is
 * committed. Each step runs only if every earlier one succeeded and leaves its reason in
 * result.error. The totals are filled from the plan after success.
 */
#include "diskfmt/iso/iso_image_builder.h"

#include <cstring>
#include <ctime>

#include "diskfmt/iso/iso_dates.h"
#include "diskfmt/iso/iso_image_output.h"
#include "diskfmt/iso/iso_image_writer.h"
#include "diskfmt/iso/iso_plan.h"
#include "diskfmt/iso/iso_source_tree.h"
#include "shared/platform/debug_output.h"

namespace trevik {

namespace {

// An empty or all-spaces name counts as blank, and the date name is used instead.
bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The fixed fields of IsoBuildParams need not end in a NUL; strnlen stops at the field's size, so
// a full 260-byte path is taken whole without reading past it.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

IsoBuildResult BuildIsoImageFile(const std::string& sourceFolder, const std::string& imagePath,
                                 const std::string& volumeName) {
  return BuildIsoImageFile(sourceFolder, imagePath, volumeName, std::time(nullptr));
}

IsoBuildResult BuildIsoImageFile(const std::string& sourceFolder, const std::string& imagePath,
                                 const std::string& volumeName, time_t now) {
  IsoBuildResult result;
  iso::SourceNode root;
  iso::IsoImagePlan plan;
  if (!iso::ReadSourceTree(sourceFolder, root, result.error) ||
      !iso::PlanIsoImage(root, sourceFolder, IsBlank(volumeName) ? iso::DateVolumeName(now) : volumeName, plan,
                         result.error))
    return result;
  iso::ImageOutput out;
  // This check comes after the tree is read and planned, so a problem with the source is reported
  // first.
  if (imagePath.empty()) {
    result.error = "Problem opening the file: no image file named";
    return result;
  }
  if (!out.Open(imagePath, result.error)) return result;
  if (!iso::WriteIsoImage(plan, now, out, result.error) || !out.Commit(result.error)) return result;
  result.ok = true;
  // Taken from the plan rather than the output; WriteIsoImage has already checked that the two
  // agree.
  result.imageBytes = uint64_t{plan.totalSectors} * iso::kSectorSize;
  result.fileCount = static_cast<uint32_t>(plan.files.size());
  result.folderCount = static_cast<uint32_t>(plan.iso.directories.size());
  for (const auto& file : plan.files) result.fileBytes += file.size;
  return result;
}

int BuildIsoImage(const char* sourceFolder, const char* imagePath, const char* volumeName) {
  // Null pointers become empty strings, so a missing image path fails with its own message.
  IsoBuildResult result = BuildIsoImageFile(sourceFolder ? sourceFolder : "", imagePath ? imagePath : "",
                                            volumeName ? volumeName : "");
  if (!result.ok) DebugOutput(result.error + "\n");
  return result.ok ? 1 : 0;
}

int BuildIsoImage(const IsoBuildParams& params) {
  std::string source = Field(params.sourceFolder, sizeof params.sourceFolder);
  std::string image = Field(params.imagePath, sizeof params.imagePath);
  std::string volume = Field(params.volumeName, sizeof params.volumeName);
  return BuildIsoImage(source.c_str(), image.c_str(), volume.c_str());
}

}  // namespace trevik
