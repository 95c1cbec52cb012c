#pragma once
// Where the four partition pages differ: one row per family. The rules
// themselves are written once, in the partition model.
#include <string_view>

#include "devlink/device_record.h"

namespace trevik::settings {

// How a page with the defaults flag set behaves when it becomes active
// again after its first showing.
enum class DefaultsOnActivate { kPresentAgain, kKeepControls, kLoadRecord };

// The missing-image check of a page with an Autorun Area.
enum class ImageCheck {
  kNone,
  kImagePath,          // empty image path: ISOFile cleared
  kImagePathOrFolder,  // also an empty source folder while "CDFS Only" is off
};

struct PartitionPolicy {
  ChipFamily family;
  bool autorun;        // Autorun Area with its CD image
  bool readOnlyBox;    // Public Area II "Partition Read Only"
  bool hidden;         // Hidden Block size
  bool hiddenLast;     // Hidden Block stored last, only when no message was shown
  bool monovol;        // Monovol mode and "All Partitions Read Only"
  bool cdfs;           // "CDFS Only" and "CDFS can't be updated..."
  bool raisePub1;      // a Public Area I size of 1 or 2 becomes 3
  // The Hidden Block counts as an area beside Public Area I: a Public Area I
  // size of 0 is allowed while a Security or Hidden size is set, and
  // Public Area I off with a Hidden Block takes the rest of the disk.
  bool pub1MayBeZero;
  bool hintOnSecOff;   // the hint is kept when the Security Area is off
  ImageCheck imageCheck;
  bool imageClearsFolder;  // the image check also clears ISOFolder
  DefaultsOnActivate defaultsOnActivate;

  // Messages on leaving the page.
  std::string_view imageMessage;
  std::string_view zeroMessage;
  // Messages of Save as and OK, where they differ.
  std::string_view commandImageMessage;
  std::string_view commandZeroMessage;
  // Save as and OK with Public Area I off keep "Partition Read Only".
  bool readOnlyKeptByCommand;
  // Save as and OK after a zero-size error: whether the file is written,
  // and whether OK closes the sheet when it is not.
  bool commandZeroWrites;
  bool okClosesOnZero;
};

const PartitionPolicy& PartitionPolicyOf(ChipFamily family);

// The notes the pages show.
inline constexpr std::string_view kMaxNoteNormal =
    "Maximum size = Total size - Public Area I - Security Area - Hidden Block";
inline constexpr std::string_view kMaxNoteMonovol = "Maximum size = Total size - Security Area - Hidden Block";
inline constexpr std::string_view kMaxNoteNoHidden = "Maximum size = Total size - Public Area I - Security Area";
inline constexpr std::string_view kMaxNoteHalf = "Maximum size = ( Total size - Public Area I - Security Area ) / 2";
inline constexpr std::string_view kMaxNoteCdfs = "Max size = Total size - Public Area I - Security Area, Ver K7/K5CX";
inline constexpr std::string_view kMinNote427 =
    "Minimum size of individual partition = 3MB, size of Public Area I is permitted 0MB, partition input "
    "size should be integer";
inline constexpr std::string_view kMinNoteMonovol =
    "Size of Hidden Block and Security Area can't be 0MB, Autorun Area must exist";
inline constexpr std::string_view kPub1ZeroNote =
    "Minimum size can be zero if Hidden Block or Security Area is not 0 MB";
inline constexpr std::string_view kMinNote =
    "Minimum size of individual partition = 3MB, partition input size should be integer";

}  // namespace trevik::settings
