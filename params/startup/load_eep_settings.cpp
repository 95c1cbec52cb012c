#include "params/startup/load_eep_settings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "params/file/param_file_head.h"
#include "params/file/param_path.h"
#include "shared/platform/input_file.h"
#include "shared/platform/message_sink.h"
#include "shared/platform/program_folder.h"

namespace trevik {
namespace {

constexpr std::string_view kIniName = "eeprom.ini";

void ClearAll() {
  for (const ParamFamily& f : ParamFamilies()) {
    std::memset(&f.record, 0, sizeof f.record);
    f.path.clear();
    f.useDefaults = false;
    f.cmdLine = false;
  }
}

// Marks the family the command-line file belongs to, by its header line,
// read as the parameter file reader reads it.
void IdentifyCommandLineFile(const std::string& argument) {
  const std::string path = ResolveParamPath(argument);
  std::string text;
  bool cut = false;  // the header line is all that counts here
  const InputFileStatus read = ReadParamFileHead(path, text, cut);
  if (const ParamFamily* family = read.Ok() ? ParamFamilyByHeader(text) : nullptr) {
    family->cmdLine = true;
    return;
  }
  const std::string why =
      read.Ok() ? path + ": its first line names no device family (QD426EEP, QD421EEP, QD427EEP or JQMUFDEEP)"
                : InputFileProblem(path, read);
  ShowMessage("Unknown Device EEP File! (" + why + ")");
}

bool AnyCommandLineFile() {
  auto families = ParamFamilies();
  return std::any_of(families.begin(), families.end(), [](const ParamFamily& f) { return f.cmdLine; });
}

// The first place of "eeprom.ini" where `key` occurs, wherever it stands:
// the text after it up to the line end, and whether a line end (LF, after
// an optional CR) closed it; nullopt when the key does not occur.
struct IniLine {
  std::string_view value;
  bool terminated;
};
std::optional<IniLine> FindIniLine(std::string_view text, std::string_view key) {
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t start = at + key.size();
  const size_t end = text.find('\n', start);
  if (end == std::string_view::npos) return IniLine{text.substr(start), false};
  return IniLine{text.substr(start, end - start), true};
}

void TakePathsFromIni(std::string_view text) {
  const bool anyCommandLine = AnyCommandLineFile();
  for (const ParamFamily& f : ParamFamilies()) {
    std::optional<IniLine> line = FindIniLine(text, f.iniKey);
    if (!line) continue;
    if (anyCommandLine && !f.cmdLine) {
      f.path = f.defaultName;
    } else if (!line->terminated) {
      f.path = f.fallbackName;
      ShowMessage(f.fallbackMessage);
      f.useDefaults = true;
    } else {
      std::string_view value = line->value;
      if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
      // A CR inside the line (not closing it) leaves no usable path.
      if (value.find('\r') == std::string_view::npos) f.path = value;
    }
  }
}

// "eeprom.ini" is there but cannot be read (`problem` names it and why):
// every family takes its fallback file. One message tells it; a family
// whose fallback file is not there either takes its built-in values, told
// in that message too, rather than in a message of its own.
void TakeFallbackPaths(const std::string& problem) {
  std::string missing;
  for (const ParamFamily& f : ParamFamilies()) {
    if (f.cmdLine) continue;
    f.path = f.fallbackName;
    if (ProbeInputFile(ResolveParamPath(f.path)).fault != InputFileFault::kMissing) continue;
    f.useDefaults = true;
    missing += (missing.empty() ? "" : ", ") + std::string(f.fallbackName);
  }
  const std::string why =
      " (" + problem + (missing.empty() ? "" : "; " + missing + " not found: built-in values") + ")";
  if (!AnyCommandLineFile()) {
    ShowMessage(
        "Read ini file fail, parameters of all devices will use .\\qd26prom.eep, .\\qd21prom.eep "
        ".\\qd27prom.eep .\\jqmprom.eep !!" + why);
  } else {
    ShowMessage("Read ini file fail" + why);
  }
}

// Takes the paths "eeprom.ini" at `iniPath` names; the status of its read
// (missing when there is no such file), the text read and whether the file
// went on past it (a line cut short at the limit is left out, as in a
// parameter file).
InputFileStatus ChoosePathsFromIni(const std::string& iniPath, std::string& text, bool& cut) {
  const InputFileStatus missing{InputFileFault::kMissing, "no such file"};
  std::error_code ec;
  std::filesystem::directory_iterator listing(std::filesystem::path(iniPath).parent_path(), ec);
  if (ec) {
    // Without the folder there is no "eeprom.ini": every family still gets
    // its read below, so a family without a file is marked for defaults.
    ShowMessage("Directory of initial file is empty!");
    return missing;
  }
  if (!std::filesystem::exists(std::filesystem::symlink_status(iniPath, ec))) return missing;
  const InputFileStatus read = ReadParamFileHead(iniPath, text, cut);
  if (read.Ok()) {
    TakePathsFromIni(text);
    return read;
  }
  // The entry is there: a file that is missing behind it is a link to nowhere
  // (or one removed this moment).
  const InputFileStatus why =
      read.fault == InputFileFault::kMissing ? InputFileStatus{read.fault, "a symbolic link to nowhere"} : read;
  TakeFallbackPaths(InputFileProblem(iniPath, why));
  return why;
}

// What the operator can do for `families` when "eeprom.ini" at `iniPath` is
// not there or empty (`write`), or names no file for them: the lines that
// give each its parameter file, one a line, as the sample files name them.
std::string IniLinesToWrite(const std::string& iniPath, const std::vector<const ParamFamily*>& families, bool write) {
  std::string advice = write ? "\nTo read parameter files, write " + iniPath + " with a line for each family:"
                             : "\nTo read their parameter files, add a line for each to " + iniPath + ":";
  for (const ParamFamily* f : families) advice += "\n" + std::string(f->iniKey) + std::string(f->defaultName);
  return advice;
}

// The families that neither the command line nor "eeprom.ini" gave a file
// take their defaults, and one message names "eeprom.ini", why, and the
// lines that would give them their files.
void DefaultFamiliesWithoutFile(const std::string& iniPath, const InputFileStatus& read, std::string_view text,
                                bool cut) {
  std::string names;
  std::vector<const ParamFamily*> families;
  for (const ParamFamily& f : ParamFamilies()) {
    if (f.cmdLine || f.useDefaults || !f.path.empty()) continue;
    f.useDefaults = true;
    names += (names.empty() ? "" : ", ") + std::string(FamilyName(f));
    families.push_back(&f);
  }
  if (names.empty()) return;
  const bool empty = read.Ok() && text.empty() && !cut;
  const std::string why = !read.Ok() ? read.reason : empty ? "empty" : "it names no parameter file for " + names;
  // A file cut at the bytes read may hold the lines already: the limit is
  // what to mend, as its note says.
  const std::string advice = cut ? "" : IniLinesToWrite(iniPath, families, !read.Ok() || empty);
  ShowMessage(std::string(kNoEepFileMessage) + " (" + iniPath + ": " + why + ")" + WhatWasNotRead(cut) + advice);
}

}  // namespace

void LoadEepSettings(const std::vector<std::string>& arguments) {
  ClearAll();
  if (arguments.size() == 1) IdentifyCommandLineFile(arguments[0]);
  const std::string iniPath = ProgramFolder() + "/" + std::string(kIniName);
  std::string iniText;
  bool iniCut = false;
  const InputFileStatus iniRead = ChoosePathsFromIni(iniPath, iniText, iniCut);
  DefaultFamiliesWithoutFile(iniPath, iniRead, iniText, iniCut);
  for (const ParamFamily& f : ParamFamilies()) {
    if (f.cmdLine) {
      f.path = arguments[0];
      f.useDefaults = !ReadEepFile(f.path, f.record);
    } else if (!f.useDefaults) {
      f.useDefaults = !ReadEepFile(f.path, f.record);
    }
  }
}

}  // namespace trevik
