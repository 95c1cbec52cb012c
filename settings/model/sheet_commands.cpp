#include "settings/model/sheet_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "params/eep/command_line_gate.h"
#include "params/eep/eep_file.h"
#include "params/file/param_path.h"
#include "params/file/small_file.h"
#include "shared/platform/message_sink.h"

namespace trevik::settings {

std::string g_savedEepPath;

LoadCheck CheckEepFile(const std::string& path, std::string_view marker) {
  const std::string resolved = ResolveParamPath(path);
  // Not blocking: a pipe or device chosen by mistake is refused, not waited on.
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return LoadCheck::kUnreadable;
  struct stat info {};
  std::string head(kMaxParamFileBytes, '\0');
  size_t got = 0;
  bool failed = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
  while (!failed && got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (failed) return LoadCheck::kUnreadable;
  head.resize(got);
  return head.find(marker) == std::string::npos ? LoadCheck::kNotMatched : LoadCheck::kAccepted;
}

std::string SaveAsPath(const std::string& chosen) {
  return std::filesystem::path(chosen).has_extension() ? chosen : chosen + ".eep";
}

SheetCommands::SheetCommands(const SheetFamily& family) : family_(family), fallback_(family.params.record) {}

bool SheetCommands::Load(const std::string& path) {
  switch (CheckEepFile(path, family_.marker)) {
    case LoadCheck::kUnreadable:
      ShowMessage("Unknown Device EEP File!");
      return false;
    case LoadCheck::kNotMatched:
      ShowMessage("Device EEP File Is Not Matched!");
      return false;
    case LoadCheck::kAccepted:
      break;
  }
  family_.params.path = path;
  if (ReadEepFile(path, Record())) {
    family_.params.useDefaults = false;
    fallback_ = Record();
  }
  return true;
}

CommandEnd SheetCommands::Finish(SheetCommand command, const CommandOutcome& outcome,
                                 const std::string& saveAsPath) {
  if (!outcome.message.empty()) ShowMessage(outcome.message);
  const bool ok = command == SheetCommand::Ok;
  CommandEnd end;
  if (!outcome.writeFile) {
    end.closeSheet = ok && !outcome.keepSheetOpen;
    return end;
  }
  end.written = Write(ok ? family_.params.path : saveAsPath);
  end.closeSheet = ok;
  if (!ok && end.written) g_savedEepPath = saveAsPath;
  return end;
}

// The record goes back first, so that a file lacking rows also drops the
// edits of the fields it has no row for.
void SheetCommands::Cancel() {
  Record() = fallback_;
  ReadEepFile(family_.params.path, Record());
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
