#pragma once
// What the sheet's Save as and OK learn from the active page when they
// read it into the record. Plain C++: the page models return it, the sheet
// acts on it.
#include <string>

namespace trevik::settings {

// The pages of a family's sheet; the value is the page's index in it.
enum class PageKind { VendorData = 0, TestSetting = 1, PartitionSetting = 2, CompositeDevices = 3 };

enum class SheetCommand { SaveAs, Ok };

// The outcome of reading the active page for a command. The default is
// "go on": no message, the record is written, OK closes the sheet.
struct CommandOutcome {
  std::string message;         // shown to the operator first; empty: none
  bool writeFile = true;       // the command goes on to write the record
  bool keepSheetOpen = false;  // OK only: the sheet stays open
  // The page reset the partition plan: the message goes on to say so and
  // where the reset plan went.
  bool planReset = false;
};

}  // namespace trevik::settings
