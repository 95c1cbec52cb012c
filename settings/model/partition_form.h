#pragma once
// The controls of a partition page as plain values: what the view shows
// and what the operator typed. The partition model reads and writes only
// this and the family record; the view copies it to and from its widgets.
#include <string>

namespace trevik::settings {

struct PartitionForm {
  // Check boxes.
  bool pub1 = false, sec = false, pub2 = false, lun1ReadOnly = false, autorun = false;
  bool monovol = false, allReadOnly = false, cdfsOnly = false, updateSig = false;

  // Edits.
  std::string pub1Size, secSize, hiddenSize;
  std::string pub1Folder, secFolder, pub2Folder, isoFolder, isoFile;
  std::string password, hint;

  // Which controls are enabled.
  bool pub1Enabled = true;          // the Public Area I check box
  bool pub1FolderEnabled = false;   // folder and its ">>"
  bool secEnabled = false, pub2Enabled = false, autorunEnabled = false;  // check boxes
  bool secControlsEnabled = false;   // folder, ">>", password, hint
  bool pub2ControlsEnabled = false;  // folder, ">>", "Partition Read Only"
  bool autorunControlsEnabled = false;  // source folder and its build ">>"
  bool imageEnabled = false;         // image path edit and its ">>"
  bool cdfsEnabled = false;          // the two CDFS boxes
  bool pub1SizeEnabled = false, secSizeEnabled = false;

  // Notes and size displays.
  std::string maxNote, minNote;
  std::string pub1Total, secTotal, pub2Total, isoFolderTotal, isoFileSize;
};

}  // namespace trevik::settings
