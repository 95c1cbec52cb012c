/*
 * Moves a family's partition plan between its record and a PartitionForm and keeps the form's
 * check boxes consistent, with policy_ choosing which areas, notes and rules a family has. Load
 * reads the record, rewriting a few fields on the way, then sets enabling by the monovol layout or
 * by ApplyEnabling, which every normal-mode handler ends in. Store refuses unparsable sizes and
 * over-long paths before writing anything. It then writes paths and options and fills sizes
 * through StoreAreas or StoreMonovol. It reports a missing image or zero sizes with the boxes to
 * name, and StoreForCommand turns that report into the sheet's outcome.
 */
#include "settings/model/partition_model.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "settings/model/character_name.h"
#include "settings/model/size_display.h"

namespace trevik::settings {
namespace {

// A size field holding 0xFFFF gives its area the rest of the disk; kMaxSize is the largest size a
// box accepts.
constexpr uint16_t kRest = 0xFFFF;
constexpr uint16_t kMaxSize = 0xFFFE;

// Both 0 (no area) and kRest count as no size of the area's own.
bool IsSet(uint16_t size) { return size != 0 && size != kRest; }
bool On(char option) { return OptionValue(option) == '1'; }
char Switch(bool on) { return on ? '1' : '0'; }

// A field's text up to its first NUL, never beyond the field.
template <size_t N>
std::string RawText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its end without a NUL yields N bytes and nothing past
  // it.
  return std::string(field, strnlen(field, N));
}

// Sizes of 1 or 2 MB become the smallest area, 3 MB, and the box shows it.
uint16_t RaiseToThree(uint16_t size, std::string& box) {
  // Example: 2 gives 3 and the box "3"; 0, 3 and 40 come back unchanged with the box untouched.
  if (size != 1 && size != 2) return size;
  box = "3";
  return 3;
}

// Text that ParseSizeText rejects counts as 0 here; Store runs Refusal first, so such text does
// not reach this on a store.
uint16_t SizeOf(const std::string& box) { return ParseSizeText(box).value_or(0); }

}  // namespace

std::optional<uint16_t> ParseSizeText(std::string_view text) {
  // Examples: "  12MB" gives 12 and "" gives 0. "65535" gives nothing once its fifth digit passes
  // kMaxSize, so the uint32_t cannot overflow. "-5" and "5+" give nothing.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    if (value > kMaxSize) return std::nullopt;
  }
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::string SizeText(uint16_t size) { return IsSet(size) ? std::to_string(size) : std::string(); }

void PartitionModel::ShowNotes(PartitionForm& form) const {
  if (policy_.monovol && form.monovol) {
    form.maxNote = kMaxNoteMonovol;
    form.minNote = kMinNoteMonovol;
    return;
  }
  // The first of cdfs, hidden and autorun that the policy has chooses the maximum note; with none
  // of them, maxNote keeps its earlier text.
  if (policy_.cdfs) form.maxNote = form.cdfsOnly ? kMaxNoteCdfs : kMaxNoteHalf;
  else if (policy_.hidden) form.maxNote = kMaxNoteNormal;
  else if (policy_.autorun) form.maxNote = kMaxNoteNoHidden;
  form.minNote = policy_.monovol ? kMinNote427 : kMinNote;
}

void PartitionModel::ApplyEnabling(PartitionForm& form) const {
  form.pub1Enabled = true;
  form.pub1FolderEnabled = form.pub1;
  form.secEnabled = form.pub2Enabled = form.pub1;
  form.autorunEnabled = form.pub1 && policy_.autorun;
  form.secControlsEnabled = form.pub1 && form.sec;
  form.pub2ControlsEnabled = form.pub1 && form.pub2;
  form.autorunControlsEnabled = form.pub1 && form.autorun;
  // Under a cdfs policy the image path opens only with CDFS-only checked.
  form.imageEnabled = form.autorunControlsEnabled && (!policy_.cdfs || form.cdfsOnly);
  form.cdfsEnabled = policy_.cdfs && form.autorunControlsEnabled;
  form.pub1SizeEnabled = form.pub1 && (form.sec || form.pub2 || form.autorun);
  form.secSizeEnabled = form.pub1 && form.sec && (form.pub2 || form.autorun);
  // A closed size box is emptied, so it holds no stale size to be stored.
  if (!form.pub1SizeEnabled) form.pub1Size.clear();
  if (!form.secSizeEnabled) form.secSize.clear();
  ShowNotes(form);
}

void PartitionModel::ShowMonovol(PartitionForm& form) const {
  form.sec = form.autorun = true;
  form.pub1 = form.pub2 = form.lun1ReadOnly = false;
  form.pub1Enabled = form.pub1FolderEnabled = form.pub2Enabled = form.pub2ControlsEnabled = false;
  form.pub1SizeEnabled = false;
  form.pub1Size.clear();
  form.secEnabled = form.autorunEnabled = form.secControlsEnabled = form.secSizeEnabled = true;
  form.autorunControlsEnabled = form.imageEnabled = true;
  ShowNotes(form);
}

void PartitionModel::PresentDefaults(PartitionForm& form) const {
  form.pub1Enabled = true;
  form.pub1FolderEnabled = form.secEnabled = form.pub2Enabled = form.autorunEnabled = false;
  form.secControlsEnabled = form.pub2ControlsEnabled = form.autorunControlsEnabled = false;
  form.imageEnabled = form.cdfsEnabled = form.pub1SizeEnabled = form.secSizeEnabled = false;
  form.pub1Size.clear();
  if (!policy_.autorun) {  // the page without an Autorun Area unchecks nothing
    form.secSize.clear();
    form.pub1Total.clear();
    form.secTotal.clear();
    return;
  }
  form.sec = form.pub2 = form.lun1ReadOnly = form.autorun = false;
  form.cdfsOnly = form.updateSig = false;
  form.hiddenSize.clear();
  form.allReadOnly = false;
  // ShowNotes reads form.monovol, so the box state is put aside for the call and restored
  // afterwards.
  const bool monovol = form.monovol;
  form.monovol = false;  // the notes of normal mode
  ShowNotes(form);
  form.monovol = monovol;
}

void PartitionModel::Load(PartitionForm& form) {
  DeviceParamRecord& r = record_;
  form.pub1Total = FolderTotalText(RawText(r.Pub1Folder));
  form.secTotal = FolderTotalText(RawText(r.SecFolder));
  form.pub2Total = FolderTotalText(RawText(r.Pub2Folder));
  form.isoFolderTotal = FolderTotalText(RawText(r.ISOFolder));
  form.isoFileSize = FileSizeText(RawText(r.ISOFile));

  // RaiseToThree writes into a scratch box here: a 1 or 2 MB size is raised to 3 in the record
  // itself.
  std::string unused;
  r.SecBlk = RaiseToThree(r.SecBlk, unused);
  if (policy_.raisePub1) r.Pub1Blk = RaiseToThree(r.Pub1Blk, unused);

  form.pub1 = On(r.Pub1Option);
  form.monovol = policy_.monovol && On(r.LUN0Autorun);
  form.allReadOnly = policy_.monovol && On(r.AllDiskReadOnly);
  // Public Area II and Autorun exclude each other; a record with both has its Autorun switched
  // off.
  if (On(r.Pub2Option)) {
    form.pub2 = true;
    form.lun1ReadOnly = policy_.readOnlyBox && On(r.LUN1ReadOnly);
    if (policy_.autorun) r.AutorunOption = '0';
    form.autorun = false;
  } else {
    form.pub2 = form.lun1ReadOnly = false;
    form.autorun = policy_.autorun && On(r.AutorunOption);
  }
  form.sec = On(r.SecOption);
  // Because this follows the exclusion above, the CDFS boxes load only while Autorun is still on
  // in the record; otherwise they keep what the form held.
  if (policy_.cdfs && On(r.AutorunOption)) {
    form.cdfsOnly = On(r.CDFSOnly);
    form.updateSig = On(r.UpdateSig);
  }

  form.pub1Folder = RawText(r.Pub1Folder);
  form.secFolder = RawText(r.SecFolder);
  form.pub2Folder = RawText(r.Pub2Folder);
  form.isoFolder = RawText(r.ISOFolder);
  form.isoFile = RawText(r.ISOFile);
  form.pub1Size = SizeText(r.Pub1Blk);
  form.secSize = SizeText(r.SecBlk);
  form.hiddenSize = policy_.hidden ? SizeText(r.HiddenBlk) : std::string();
  form.password = RawText(r.Password);
  form.hint = RawText(r.Hint);

  if (form.monovol) LoadMonovol(form);
  else LoadSizeBoxes(form);
}

void PartitionModel::LoadSizeBoxes(PartitionForm& form) {
  const DeviceParamRecord& r = record_;
  ApplyEnabling(form);
  if (form.pub1SizeEnabled && !IsSet(r.Pub1Blk)) {
    const bool keepAreas = policy_.pub1MayBeZero && (IsSet(r.SecBlk) || IsSet(r.HiddenBlk));
    if (!keepAreas) {  // Public Area I alone
      form.sec = form.pub2 = form.lun1ReadOnly = form.autorun = false;
      ApplyEnabling(form);
    }
  }
  form.pub1Size = form.pub1SizeEnabled ? SizeText(r.Pub1Blk) : std::string();
  // With no Security size the box closes. A 0 also unchecks Security, while kRest keeps it checked
  // as the area taking the rest.
  if (form.secSizeEnabled && !IsSet(r.SecBlk)) {
    form.secSizeEnabled = false;
    if (r.SecBlk == 0) {
      form.sec = false;
      form.secControlsEnabled = false;
    }
  }
  form.secSize = form.secSizeEnabled ? SizeText(r.SecBlk) : std::string();
}

void PartitionModel::LoadMonovol(PartitionForm& form) {
  DeviceParamRecord& r = record_;
  r.Pub1Blk = 0;
  // Only a record with both a Security and a Hidden size keeps the monovol layout, its options
  // forced. Otherwise every area and size is cleared and Public I's box disabled, while the
  // monovol box stays checked.
  if (IsSet(r.SecBlk) && IsSet(r.HiddenBlk)) {
    r.Pub1Option = '0';
    r.SecOption = '1';
    r.AutorunOption = '1';
    r.Pub2Option = '0';
    ShowMonovol(form);
    form.secSize = SizeText(r.SecBlk);
    form.hiddenSize = SizeText(r.HiddenBlk);
    return;
  }
  r.Pub1Option = '0';
  r.AutorunOption = '0';
  r.SecBlk = 0;
  r.HiddenBlk = 0;
  form.pub1 = form.sec = form.pub2 = form.lun1ReadOnly = form.autorun = false;
  ApplyEnabling(form);
  form.pub1Enabled = false;
  form.hiddenSize.clear();
  ShowNotes(form);
}

void PartitionModel::OnPub1(PartitionForm& form) {
  // Under monovol Public I's box is disabled and this does nothing. Unchecking it unchecks every
  // area that needs it.
  if (form.monovol) return;
  if (!form.pub1) form.sec = form.pub2 = form.lun1ReadOnly = form.autorun = false;
  ApplyEnabling(form);
}

void PartitionModel::OnSec(PartitionForm& form) {
  if (!form.monovol) return ApplyEnabling(form);
  // Under monovol Security cannot be unchecked: ShowMonovol restores the fixed layout whatever was
  // clicked.
  record_.Pub1Blk = 0;
  ShowMonovol(form);
}

void PartitionModel::OnPub2(PartitionForm& form) {
  // Checking Public Area II unchecks Autorun; unchecking it drops its read-only box.
  if (form.pub2) form.autorun = false;
  else form.lun1ReadOnly = false;
  ApplyEnabling(form);
}

void PartitionModel::OnAutorun(PartitionForm& form) {
  if (form.monovol) return ShowMonovol(form);
  if (form.autorun) form.pub2 = form.lun1ReadOnly = false;
  ApplyEnabling(form);
}

void PartitionModel::OnMonovol(PartitionForm& form) {
  // Entering monovol zeroes Public I's size in the record; leaving it starts from no area checked.
  if (form.monovol) {
    record_.Pub1Blk = 0;
    return ShowMonovol(form);
  }
  form.pub1 = form.sec = form.pub2 = form.lun1ReadOnly = form.autorun = false;
  ApplyEnabling(form);
}

void PartitionModel::OnCdfsOnly(PartitionForm& form) { ApplyEnabling(form); }

namespace {

struct NamedEdit {
  PartitionEdit edit;
  std::string_view name;  // as the refusal names the box
};

// Table order is RefusedEdit's check order, so the first refused box, sizes before paths, is the
// one returned.
constexpr NamedEdit kSizeEdits[] = {{&PartitionForm::pub1Size, "Public Area I Partition Size"},
                                    {&PartitionForm::secSize, "Security Area Partition Size"},
                                    {&PartitionForm::hiddenSize, "Hidden Block Partition Size"}};
constexpr NamedEdit kPathEdits[] = {{&PartitionForm::pub1Folder, "Public Area I Source File Folder"},
                                    {&PartitionForm::secFolder, "Security Area Source File Folder"},
                                    {&PartitionForm::pub2Folder, "Public Area II Source File Folder"},
                                    {&PartitionForm::isoFolder, "Autorun Area Source File Folder"},
                                    {&PartitionForm::isoFile, "Image File Location"}};

}  // namespace

PartitionEdit PartitionModel::RefusedEdit(const PartitionForm& form) const {
  // Every size box is parsed, open or not; a closed one is empty and parses as 0. A path is
  // refused by its byte length only.
  for (const NamedEdit& size : kSizeEdits)
    if (!ParseSizeText(form.*size.edit)) return size.edit;
  for (const NamedEdit& path : kPathEdits)
    if ((form.*path.edit).size() > kMaxPathBytes) return path.edit;
  return nullptr;
}

std::string_view PartitionEditName(PartitionEdit edit) {
  // An edit in neither table gets an empty name.
  for (const auto& edits : {std::span<const NamedEdit>(kSizeEdits), std::span<const NamedEdit>(kPathEdits)})
    for (const NamedEdit& named : edits)
      if (named.edit == edit) return named.name;
  return {};
}

unsigned char FirstControlChar(std::string_view path) {
  // Only bytes below 0x20 and DEL count; bytes above 0x7F pass.
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return static_cast<unsigned char>(c);
  return 0;
}

std::string PathCharRefusal(char32_t c) {
  return "Folder or image path holds a control character (" + CharacterName(c) + "), please choose another!!!";
}

std::string NamedMessage(std::span<const PartitionEdit> edits, std::string_view message) {
  std::string named;
  // Example: the Security and Hidden size boxes give "Security Area Partition Size, Hidden Block
  // Partition Size: " followed by the message.
  for (PartitionEdit edit : edits) named += (named.empty() ? "" : ", ") + std::string(PartitionEditName(edit));
  return named + ": " + std::string(message);
}

std::string PartitionModel::Refusal(const PartitionForm& form) const {
  const PartitionEdit edit = RefusedEdit(form);
  if (!edit) return {};
  // The table holding the edit chooses the message: kSizeRefusal for a size box, kPathRefusal for
  // a path.
  const bool size = std::ranges::any_of(kSizeEdits, [edit](const NamedEdit& named) { return named.edit == edit; });
  return NamedMessage({&edit, 1}, size ? kSizeRefusal : kPathRefusal);
}

bool PartitionModel::ImageMissing(const PartitionForm& form) const {
  // Only a checked Autorun needs an image: the image path always, and under kImagePathOrFolder
  // also the source folder unless CDFS-only is checked.
  if (!policy_.autorun || !form.autorun) return false;
  if (form.isoFile.empty()) return true;
  return policy_.imageCheck == ImageCheck::kImagePathOrFolder && !form.cdfsOnly && form.isoFolder.empty();
}

void PartitionModel::ClearImage() {
  DeviceParamRecord& r = record_;
  // Autorun, and the monovol switch on monovol families, are switched off with the image, so the
  // stored plan no longer asks for one.
  std::memset(r.ISOFile, 0, sizeof r.ISOFile);
  if (policy_.imageClearsFolder) std::memset(r.ISOFolder, 0, sizeof r.ISOFolder);
  r.AutorunOption = '0';
  if (policy_.monovol) r.LUN0Autorun = '0';
}

void PartitionModel::ResetAfterZero(bool forCommand) {
  DeviceParamRecord& r = record_;
  r.Pub1Option = r.SecOption = r.Pub2Option = '0';
  if (policy_.autorun) r.AutorunOption = '0';
  if (policy_.monovol) r.LUN0Autorun = '0';
  if (policy_.monovol && !forCommand) {  // leaving the page clears every size
    r.Pub1Blk = r.SecBlk = r.HiddenBlk = 0;
    return;
  }
  r.Pub1Blk = kRest;
  r.SecBlk = 0;
}

// Storing steps of normal mode; the size boxes of a zero-size error.
std::vector<PartitionEdit> PartitionModel::StoreAreas(PartitionForm& form, bool commandOnPub1Off) {
  DeviceParamRecord& r = record_;
  // Password is cut to 4 characters and hint to 32. Security off clears the password, and the hint
  // too unless hintOnSecOff keeps it.
  const auto storeSecurity = [&](bool on) {
    r.SecOption = Switch(on);
    SetFieldText(r.Password, on ? std::string_view(form.password).substr(0, 4) : "", '\0');
    if (on) SetFieldText(r.Hint, std::string_view(form.hint).substr(0, 32), '\0');
    else if (!policy_.hintOnSecOff) std::memset(r.Hint, 0, sizeof r.Hint);
  };
  if (!form.pub1) {
    r.Pub2Option = r.AutorunOption = '0';
    if (!commandOnPub1Off) r.LUN1ReadOnly = '0';
    storeSecurity(false);
    r.SecBlk = 0;
    r.Pub1Blk = policy_.pub1MayBeZero && r.HiddenBlk != 0 ? kRest : 0;
    return {};
  }
  storeSecurity(form.sec);
  if (form.pub2) {
    r.Pub2Option = '1';
    r.LUN1ReadOnly = Switch(policy_.readOnlyBox && form.lun1ReadOnly);
    // Autorun is cleared in the form too, so the checks below and ImageMissing see it off.
    form.autorun = false;
    r.AutorunOption = '0';
  } else {
    r.Pub2Option = '0';
    r.LUN1ReadOnly = '0';
    r.AutorunOption = Switch(policy_.autorun && form.autorun);
  }
  // The CDFS switches are written only with Autorun on; otherwise the record keeps its earlier
  // values.
  if (policy_.cdfs && form.autorun) {
    r.CDFSOnly = Switch(form.cdfsOnly);
    r.UpdateSig = Switch(form.updateSig);
  }
  std::vector<PartitionEdit> zero;
  // Security gets a size only when an area follows it. A 1 or 2 becomes 3 in record and box; a 0
  // is listed as a zero-size box and its text cleared.
  if (form.sec && (form.pub2 || form.autorun)) {
    r.SecBlk = RaiseToThree(SizeOf(form.secSize), form.secSize);
    if (r.SecBlk == 0) {
      zero.push_back(&PartitionForm::secSize);
      form.secSize.clear();
    }
  } else {
    r.SecBlk = 0;
  }
  // Example: Public I "100" with Security alone stores SecBlk 0 above, Pub1Blk 100 here and SecBlk
  // kRest below. A 0 is an error unless the policy allows it while Security or Hidden has a size.
  // It is inserted first, so the message names boxes in screen order.
  if (form.sec || form.pub2 || form.autorun) {
    uint16_t size = SizeOf(form.pub1Size);
    if (policy_.raisePub1) size = RaiseToThree(size, form.pub1Size);
    r.Pub1Blk = size;
    if (size == 0 && (!policy_.pub1MayBeZero || (r.SecBlk == 0 && r.HiddenBlk == 0))) {
      zero.insert(zero.begin(), &PartitionForm::pub1Size);
      form.pub1Size.clear();
    }
  } else {
    r.Pub1Blk = kRest;
  }
  // A checked Security with no size of its own is the last area and takes the rest, but not after
  // a zero-size error.
  if (zero.empty() && form.sec && r.SecBlk == 0) r.SecBlk = kRest;
  return zero;
}

PartitionCondition PartitionModel::StoreMonovol(PartitionForm& form, std::vector<PartitionEdit>& zeroSizes) {
  DeviceParamRecord& r = record_;
  r.Pub1Option = r.Pub2Option = '0';
  r.Pub1Blk = 0;
  r.SecOption = r.AutorunOption = '1';
  r.SecBlk = SizeOf(form.secSize);
  SetFieldText(r.Password, std::string_view(form.password).substr(0, 4), '\0');
  SetFieldText(r.Hint, std::string_view(form.hint).substr(0, 32), '\0');
  // A missing image ends the store before the size check and names no boxes.
  if (form.isoFile.empty()) {
    ClearImage();
    return PartitionCondition::kMissingImage;
  }
  if (r.HiddenBlk != 0 && r.SecBlk != 0) return PartitionCondition::kNone;
  // Hidden is named before Security. Either zero drops the whole monovol plan, with every option
  // and size cleared.
  if (r.HiddenBlk == 0) zeroSizes.push_back(&PartitionForm::hiddenSize);
  if (r.SecBlk == 0) zeroSizes.push_back(&PartitionForm::secSize);
  r.LUN0Autorun = r.Pub1Option = r.SecOption = r.Pub2Option = r.AutorunOption = '0';
  r.Pub1Blk = r.SecBlk = r.HiddenBlk = 0;
  return PartitionCondition::kMonovolZero;
}

PartitionStore PartitionModel::Store(PartitionForm& form, std::optional<SheetCommand> command) {
  // A refusal returns before any field is written, so the record stays unchanged.
  if (std::string refusal = Refusal(form); !refusal.empty())
    return {PartitionCondition::kRefused, std::move(refusal), {}};
  DeviceParamRecord& r = record_;
  SetFieldText(r.Pub1Folder, form.pub1Folder, '\0');
  SetFieldText(r.SecFolder, form.secFolder, '\0');
  SetFieldText(r.Pub2Folder, form.pub2Folder, '\0');
  if (policy_.autorun) {
    SetFieldText(r.ISOFolder, form.isoFolder, '\0');
    SetFieldText(r.ISOFile, form.isoFile, '\0');
  }
  if (policy_.monovol) {
    r.AllDiskReadOnly = Switch(form.allReadOnly);
    r.LUN0Autorun = Switch(form.monovol);
  }
  if (policy_.hidden && !policy_.hiddenLast) r.HiddenBlk = SizeOf(form.hiddenSize);
  r.Pub1Option = Switch(form.pub1);

  PartitionCondition condition;
  std::vector<PartitionEdit> zero;
  if (policy_.monovol && form.monovol) {
    condition = StoreMonovol(form, zero);
  } else {
    zero = StoreAreas(form, command && policy_.readOnlyKeptByCommand);
    condition = PartitionCondition::kNone;
    // A missing image outranks zero sizes: the image is cleared from the record and the size boxes
    // are not named.
    if (ImageMissing(form)) {
      ClearImage();
      zero.clear();  // the image message alone is shown
      condition = PartitionCondition::kMissingImage;
    } else if (!zero.empty()) {
      // Only on leaving the page, not for a command, does a monovol family have every size
      // emptied.
      ResetAfterZero(command.has_value());
      condition = PartitionCondition::kZeroSize;
    }
  }
  // hiddenLast families take the Hidden size only from a store with no condition, or a zero-size
  // store under Save as. The optional compared with SaveAs is false when leaving the page.
  const bool takeHidden = condition == PartitionCondition::kNone ||
                          (condition == PartitionCondition::kZeroSize && command == SheetCommand::SaveAs);
  if (policy_.hiddenLast && takeHidden) r.HiddenBlk = SizeOf(form.hiddenSize);

  PartitionStore store{condition, {}, std::move(zero)};
  switch (condition) {
    case PartitionCondition::kMissingImage:
      // Commands and leaving the page each use the message the policy gives them.
      store.message = command ? policy_.commandImageMessage : policy_.imageMessage;
      break;
    case PartitionCondition::kZeroSize:
      store.message = NamedMessage(store.zeroSizes, command ? policy_.commandZeroMessage : policy_.zeroMessage);
      break;
    case PartitionCondition::kMonovolZero:
      store.message = NamedMessage(store.zeroSizes, kMonovolZeroMessage);
      break;
    default:
      break;
  }
  return store;
}

PartitionCommandOutcome PartitionModel::StoreForCommand(PartitionForm& form, SheetCommand command) {
  PartitionStore store = Store(form, command);
  PartitionCommandOutcome outcome;
  outcome.message = store.message;
  outcome.zeroSizes = std::move(store.zeroSizes);
  // A refusal or missing image stops the command and keeps the sheet open. A zero size writes the
  // file only under commandZeroWrites and closes the sheet when it writes or okClosesOnZero holds.
  // Both zero conditions ask for the plan reset.
  switch (store.condition) {
    case PartitionCondition::kRefused:
    case PartitionCondition::kMissingImage:
      outcome.writeFile = false;
      outcome.keepSheetOpen = true;
      break;
    case PartitionCondition::kZeroSize:
      outcome.writeFile = policy_.commandZeroWrites;
      outcome.keepSheetOpen = !policy_.commandZeroWrites && !policy_.okClosesOnZero;
      outcome.planReset = true;
      break;
    case PartitionCondition::kMonovolZero:
      outcome.planReset = true;
      break;
    default:
      break;
  }
  return outcome;
}

}  // namespace trevik::settings
