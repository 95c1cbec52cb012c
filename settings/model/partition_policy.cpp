/*
 * Holds one PartitionPolicy row for each chip family in a constant table and looks a row up by
 * family. The row decides which partition-page controls exist, which missing-image check runs, how
 * the page behaves when it becomes active again, and which messages leaving the page, Save as and
 * OK show.
 */
#include "settings/model/partition_policy.h"

namespace trevik::settings {
namespace {

constexpr std::string_view kMissingImage = "Image file is missing!!!";
// Shared by the QD421 row and by the JQM-UFD row's leaving-page message, while JQM-UFD's Save as
// and OK use the shorter kMissingImage.
constexpr std::string_view kMissingImageOrFolder = "Image file or source file folder is missing!!!";
constexpr std::string_view kZero = "Partition size should not be zero!!!";
// The command zero-size message of QD421 and QD426, whose pages reset the plan; their leaving-page
// message stays kZero.
constexpr std::string_view kZeroReset =
    "Partition size should not be zero, all partitions setting will be set to default state!!!";

using D = DefaultsOnActivate;
using I = ImageCheck;

// family autorun readOnlyBox hidden hiddenLast monovol cdfs raisePub1
// pub1MayBeZero hintOnSecOff imageCheck imageClearsFolder defaultsOnActivate
// messages, command messages, readOnlyKeptByCommand commandZeroWrites
// okClosesOnZero
constexpr PartitionPolicy kPolicies[] = {
    {FAMILY_427, true, true, true, false, true, false, false, true, false, I::kImagePath, false,
     D::kPresentAgain, kMissingImage, "Partition size should not be zero excluding Public Area I !!!",
     kMissingImage, "Partition size should not be zero excluding Public Area I!!!", false, true, true},
    {FAMILY_421, true, true, true, true, false, true, true, false, false, I::kImagePathOrFolder, true,
     D::kPresentAgain, kMissingImageOrFolder, kZero, kMissingImageOrFolder, kZeroReset, true, false, false},
    {FAMILY_JQMUFD, true, true, false, false, false, false, true, false, false, I::kImagePath, true,
     D::kKeepControls, kMissingImageOrFolder, kZero, kMissingImage, kZero, false, true, true},
    {FAMILY_426, false, false, false, false, false, false, true, false, true, I::kNone, false, D::kLoadRecord,
     {}, kZero, {}, kZeroReset, false, false, true},
};

}  // namespace

const PartitionPolicy& PartitionPolicyOf(ChipFamily family) {
  for (const PartitionPolicy& p : kPolicies)
    if (p.family == family) return p;
  // A family without a row gets the first row, FAMILY_427's, so the caller always receives a
  // reference into the static table.
  return kPolicies[0];
}

}  // namespace trevik::settings
