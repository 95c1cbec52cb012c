#include "settings/model/sheet_commands.h"

#include <algorithm>
#include <filesystem>

#include "params/eep/command_line_gate.h"
#include "params/eep/eep_file.h"
#include "params/file/param_file_head.h"
#include "params/file/param_path.h"
#include "shared/platform/input_file.h"
#include "shared/platform/message_sink.h"

namespace trevik::settings {

std::string g_savedEepPath;

std::string CancelWithoutFileMessage(const std::string& path) {
  return "Can't find the EEP file \"" + path +
         "\", the parameters are put back as they were before the changes made in this sheet !!!";
}

LoadCheck CheckEepFile(const std::string& path, std::string_view marker, std::string* problem) {
  const std::string resolved = ResolveParamPath(path);
  // One byte more than is searched tells whether the file goes on.
  std::string head;
  const InputFileStatus read = ReadInputFile(resolved, kMaxParamFileBytes + 1, BeyondLimit::kReadFirstBytes, head);
  if (!read.Ok()) {
    if (problem && read.fault != InputFileFault::kMissing) *problem = InputFileProblem(resolved, read);
    return LoadCheck::kUnreadable;
  }
  const bool cut = head.size() > kMaxParamFileBytes;
  head.resize(std::min(head.size(), kMaxParamFileBytes));
  if (head.find(marker) != std::string::npos) return LoadCheck::kAccepted;
  if (problem && cut)
    *problem = "(" + resolved + ")" +
               WhatWasNotRead(cut, "the family marker \"" + std::string(marker) + "\" is not looked for past them");
  return LoadCheck::kNotMatched;
}

std::string SaveAsPath(const std::string& chosen) {
  return std::filesystem::path(chosen).has_extension() ? chosen : chosen + ".eep";
}

SheetCommands::SheetCommands(const SheetFamily& family)
    : family_(family), fallback_{family.params.record, family.params.useDefaults} {}

bool SheetCommands::Load(const std::string& path) {
  std::string problem;
  switch (CheckEepFile(path, family_.marker, &problem)) {
    case LoadCheck::kUnreadable:
      ShowMessage(problem.empty() ? "Unknown Device EEP File!" : "Unknown Device EEP File! (" + problem + ")");
      return false;
    case LoadCheck::kNotMatched:
      ShowMessage(problem.empty() ? "Device EEP File Is Not Matched!" : "Device EEP File Is Not Matched! " + problem);
      return false;
    case LoadCheck::kAccepted:
      break;
  }
  // A file the reader refuses leaves the record as it was, and so it does
  // not become the family's file either: the next OK would overwrite it.
  if (!ReadEepFile(path, Record())) return false;
  family_.params.path = path;
  family_.params.useDefaults = false;
  fallback_ = {Record(), false};
  return true;
}

// A page's message that reset the partition plan is shown once the command
// knows whether the reset plan was written, and says where.
CommandEnd SheetCommands::Finish(SheetCommand command, const CommandOutcome& outcome,
                                 const std::string& saveAsPath) {
  const bool ok = command == SheetCommand::Ok;
  const std::string path = ok ? family_.params.path : saveAsPath;
  const auto tell = [&outcome, &path](bool written) {
    if (outcome.message.empty()) return;
    if (!outcome.planReset) return ShowMessage(outcome.message);
    ShowMessage(outcome.message + "\n" +
                (written ? "The partition plan was reset to its default state and written to " +
                                   NamedParamPath(path) + "."
                         : std::string("The partition plan was reset to its default state; no file was written.")));
  };
  CommandEnd end;
  if (!outcome.writeFile) {
    tell(false);
    end.closeSheet = ok && !outcome.keepSheetOpen;
    return end;
  }
  if (!outcome.planReset && !outcome.message.empty()) tell(false);
  end.written = Write(path);
  if (outcome.planReset) tell(end.written);
  end.closeSheet = ok;
  if (!ok && end.written) g_savedEepPath = saveAsPath;
  return end;
}

// The record goes back first, so that a file lacking rows also drops the
// edits of the fields it has no row for. Without the file the reader would
// say the parameters become the defaults; they stay as put back, and the
// operator is told so.
void SheetCommands::Cancel() {
  Record() = fallback_.record;
  family_.params.useDefaults = fallback_.useDefaults;
  const std::string resolved = ResolveParamPath(family_.params.path);
  std::error_code ec;
  if (resolved.empty() || !std::filesystem::exists(resolved, ec)) {
    ShowMessage(CancelWithoutFileMessage(resolved));
    return;
  }
  if (ReadEepFile(family_.params.path, Record())) family_.params.useDefaults = false;
}

bool SheetCommands::Write(std::string path) {
  if (!MayWriteFamilyFile(family_.params)) {
    ShowMessage(kGateMessage);
    return false;
  }
  if (!WriteEepFile(path, Record(), family_.params.fileCode)) return false;
  family_.params.useDefaults = false;
  return true;
}

}  // namespace trevik::settings
