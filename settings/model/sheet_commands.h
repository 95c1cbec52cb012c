#pragma once
// What the sheet's Load, Save as, OK and CANCEL do to the family's record
// and files, without any window. The sheet reads the active page first and
// then hands the page's outcome to SheetCommands::Finish.
#include <string>
#include <string_view>

#include "params/device_param_record.h"
#include "settings/model/sheet_command.h"
#include "settings/model/sheet_family.h"

namespace trevik::settings {

// The path the last Save as wrote; the desktop shortcut points at it. Set
// only when the write succeeded.
extern std::string g_savedEepPath;

inline constexpr std::string_view kGateMessage =
    "Not written: the program was started with another family's parameter file.";

// What CANCEL tells when the family's current file is not there to read.
std::string CancelWithoutFileMessage(const std::string& path);

enum class LoadCheck { kAccepted, kUnreadable, kNotMatched };

// Reads at most the first 4096 bytes of `path`, opened for reading only,
// and looks for `marker` in the bytes read. When given, `problem` names a
// file that exists but cannot be read with the reason, and a file without
// the marker that goes on past the bytes read with that limit.
LoadCheck CheckEepFile(const std::string& path, std::string_view marker, std::string* problem = nullptr);

// The file Save as writes: the chosen path whole, with ".eep" appended when
// its name has no extension.
std::string SaveAsPath(const std::string& chosen);

// How a Save as or OK ends after the active page was read.
// A Save as that wrote its file is followed by the desktop-shortcut offer.
struct CommandEnd {
  bool written = false;
  bool closeSheet = false;  // OK only
};

class SheetCommands {
 public:
  // Keeps the record and the family's defaults flag as they are now:
  // CANCEL puts both back when the current file cannot be read again.
  explicit SheetCommands(const SheetFamily& family);

  DeviceParamRecord& Record() const { return family_.params.record; }

  // True when the file passed the marker check, was read and became the
  // family's current file (the sheet then shows the record and new titles);
  // the operator was told otherwise, and neither the record nor the current
  // file changed. A Load clears the family's defaults flag and becomes what
  // CANCEL falls back to.
  bool Load(const std::string& path);

  // Shows the active page's message, then writes as the outcome and the
  // command-line rule allow: OK to the family's current file, Save as to
  // `saveAsPath`.
  CommandEnd Finish(SheetCommand command, const CommandOutcome& outcome, const std::string& saveAsPath = {});

  // Puts the record and the defaults flag back as they were at the sheet's
  // opening or after the last Load, then reads the current file again (a
  // reader that fails tells the operator; one that succeeds clears the
  // flag; a missing file is not read). A record that was neither read nor
  // written thus never loses the flag that keeps Start from producing disks
  // with it.
  void Cancel();

 private:
  bool Write(std::string path);

  struct Fallback {
    DeviceParamRecord record;
    bool useDefaults;
  };

  const SheetFamily& family_;
  Fallback fallback_;
};

}  // namespace trevik::settings
