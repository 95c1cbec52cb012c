#pragma once
// The partition plan of a family's record as its settings page edits it:
// loading the page, the enabling rules and check-box handlers, and storing
// the page with its checks, for leaving the page and for Save as and OK.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/device_param_record.h"
#include "settings/model/partition_form.h"
#include "settings/model/partition_policy.h"
#include "settings/model/sheet_command.h"

namespace trevik::settings {

// Size boxes hold whole megabytes 0 to 65534; 0xFFFF ("the rest of the
// disk") is only ever stored by the page's own rules. Leading blanks are
// skipped and the digits up to the first other character count; a sign or
// a larger value gives nothing.
std::optional<uint16_t> ParseSizeText(std::string_view text);
// The text a size box shows: empty for 0 and 0xFFFF.
std::string SizeText(uint16_t size);

// Path fields keep a terminating NUL: at most this many bytes of text.
inline constexpr size_t kMaxPathBytes = 259;

inline constexpr std::string_view kSizeRefusal = "Partition size should be a whole number from 0 to 65534 MB!!!";
inline constexpr std::string_view kPathRefusal = "Folder or image path is too long, at most 259 bytes!!!";
// The first character of a path that no parameter-file line can carry (a
// control character), or 0 when there is none.
unsigned char FirstControlChar(std::string_view path);
// Why a path holding the control character `c` is not taken, naming it.
std::string PathCharRefusal(char32_t c);
inline constexpr std::string_view kMonovolZeroMessage = "Size of Security Area and Hidden Block should not be zero!!!";

// One of the form's edits.
using PartitionEdit = std::string PartitionForm::*;
// A size or path box by its group and label ("Security Area Partition
// Size"), as messages name it.
std::string_view PartitionEditName(PartitionEdit edit);
// "BOX, BOX: MESSAGE": a message about the boxes, named as the operator
// sees them.
std::string NamedMessage(std::span<const PartitionEdit> edits, std::string_view message);

enum class PartitionCondition { kNone, kRefused, kMissingImage, kZeroSize, kMonovolZero };

struct PartitionStore {
  PartitionCondition condition = PartitionCondition::kNone;
  std::string message;  // empty when nothing is to be shown
  // The size boxes a zero-size condition found at 0, as the message names them.
  std::vector<PartitionEdit> zeroSizes;
};

// A command's outcome with the size boxes a zero-size condition found at 0,
// for the page to put the operator in the first of them.
struct PartitionCommandOutcome : CommandOutcome {
  std::vector<PartitionEdit> zeroSizes;
};

class PartitionModel {
 public:
  PartitionModel(const PartitionPolicy& policy, DeviceParamRecord& record) : policy_(policy), record_(record) {}

  const PartitionPolicy& Policy() const { return policy_; }

  // The built-in presentation of a family whose file could not be read.
  void PresentDefaults(PartitionForm& form) const;
  // Shows the record (it may rewrite a few fields, as the page's rules say).
  void Load(PartitionForm& form);

  // Check-box handlers; the form holds the new box state.
  void OnPub1(PartitionForm& form);
  void OnSec(PartitionForm& form);
  void OnPub2(PartitionForm& form);
  void OnAutorun(PartitionForm& form);
  void OnMonovol(PartitionForm& form);
  void OnCdfsOnly(PartitionForm& form);

  // Stores the page. A refusal (a size or path the fields cannot hold)
  // changes nothing; the other conditions reset the plan as the page's
  // rules say and name the message to show.
  PartitionStore StoreOnLeave(PartitionForm& form) { return Store(form, std::nullopt); }
  PartitionCommandOutcome StoreForCommand(PartitionForm& form, SheetCommand command);

  // Why the form cannot be stored, or empty, and the edit to put right
  // (nullptr when none).
  std::string Refusal(const PartitionForm& form) const;
  PartitionEdit RefusedEdit(const PartitionForm& form) const;

 private:
  PartitionStore Store(PartitionForm& form, std::optional<SheetCommand> command);
  void ApplyEnabling(PartitionForm& form) const;
  void ShowMonovol(PartitionForm& form) const;
  void ShowNotes(PartitionForm& form) const;
  void LoadMonovol(PartitionForm& form);
  void LoadSizeBoxes(PartitionForm& form);
  std::vector<PartitionEdit> StoreAreas(PartitionForm& form, bool commandOnPub1Off);
  PartitionCondition StoreMonovol(PartitionForm& form, std::vector<PartitionEdit>& zeroSizes);
  bool ImageMissing(const PartitionForm& form) const;
  void ClearImage();
  void ResetAfterZero(bool forCommand);

  const PartitionPolicy& policy_;
  DeviceParamRecord& record_;
};

}  // namespace trevik::settings
