#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "params/file/param_path.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/program_folder.h"
#include "tests/params/param_test_files.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using test::CapturedOutput;
using test::TempFolder;
using test::WriteWholeFile;

constexpr const char* kFamilyTags[] = {"426", "421", "427", "JQM"};
constexpr const char* kIniNames[] = {"ini26.eep", "ini21.eep", "ini27.eep", "inijqm.eep"};
constexpr const char* kDefaultNames[] = {"defq26.eep", "defq21.eep", "defq27.eep", "defqjqm.eep"};
constexpr const char* kFallbackNames[] = {"qd26prom.eep", "qd21prom.eep", "qd27prom.eep", "jqmprom.eep"};

enum class Ini { kPresent, kAbsent, kUnreadable, kUnterminated, kLfOnly, kNamesMissingFiles };

// A parameter file of family `index` whose VID tells where it came from:
// the source letter and the family tag ("I426", "D421", "AJQM").
void WriteTagged(const std::string& path, size_t index, char source) {
  DeviceParamRecord r;
  std::memset(&r, 0, sizeof r);
  SetFieldText(r.VID, std::string(1, source) + kFamilyTags[index], ' ');
  WriteWholeFile(path, FormatEepText(r, ParamFamilies()[index].fileCode));
}

void PrepareFolder(const TempFolder& folder, Ini ini) {
  for (size_t i = 0; i < 4; ++i) {
    WriteTagged(folder.File(kIniNames[i]), i, 'I');
    WriteTagged(folder.File(kDefaultNames[i]), i, 'D');
    WriteTagged(folder.File(kFallbackNames[i]), i, 'F');
  }
  const std::string lines =
      "QD426:.\\ini26.eep\r\nQD421:ini21.eep\r\nother text\r\nQD427:.\\ini27.eep\r\nJQMUFD:.\\inijqm.eep";
  switch (ini) {
    case Ini::kPresent: WriteWholeFile(folder.File("eeprom.ini"), lines + "\r\n"); break;
    case Ini::kAbsent: break;
    case Ini::kUnreadable: std::filesystem::create_directory(folder.File("eeprom.ini")); break;
    case Ini::kUnterminated: WriteWholeFile(folder.File("eeprom.ini"), lines); break;
    case Ini::kLfOnly:
      WriteWholeFile(folder.File("eeprom.ini"),
                     "QD426:ini26.eep\nQD421:ini21.eep\nQD427:ini27.eep\nJQMUFD:inijqm.eep\n");
      break;
    case Ini::kNamesMissingFiles:
      WriteWholeFile(folder.File("eeprom.ini"), "QD426:.\\gone26.eep\r\nQD421:ini21.eep\r\n");
      break;
  }
}

// The source letter of each family's record ('0': left zero), its
// use-defaults and command-line flags.
std::string Sources() {
  std::string s;
  for (const ParamFamily& f : ParamFamilies()) s += f.record.VID[0] ? f.record.VID[0] : '0';
  return s;
}
std::string DefaultsFlags() {
  std::string s;
  for (const ParamFamily& f : ParamFamilies()) s += f.useDefaults ? '1' : '0';
  return s;
}
std::string CommandLineFlags() {
  std::string s;
  for (const ParamFamily& f : ParamFamilies()) s += f.cmdLine ? '1' : '0';
  return s;
}

const std::string kCantFind = "Can't find any EEP file, all parameters of devices will be set to default !!!";
const std::string kAllFallback =
    "Read ini file fail, parameters of all devices will use .\\qd26prom.eep, .\\qd21prom.eep "
    ".\\qd27prom.eep .\\jqmprom.eep !!";
const std::string kJqmFallback = "Read ini file fail, parameters of JQMUFD will use .\\jqmprom.eep !!";
const std::string kUnknown = "Unknown Device EEP File!";
// "{arg}" stands for the path of the case's command-line file.
const std::string kUnknownNoHeader =
    kUnknown + " ({arg}: its first line names no device family (QD426EEP, QD421EEP, QD427EEP or JQMUFDEEP))";
const std::string kUnknownMissing = kUnknown + " ({arg}: no such file)";
// "{ini}" stands for the path of the case's "eeprom.ini".
const std::string kIniFolder = " ({ini}: a folder, not a file)";
const std::string kAllFallbackFolder = kAllFallback + kIniFolder;
const std::string kIniFolderOnly = "Read ini file fail" + kIniFolder;

// The messages with the path that each "Can't find" names left out (a test
// of its own checks it).
std::vector<std::string> WithoutMissingPaths(std::vector<std::string> messages) {
  for (std::string& m : messages)
    if (m.starts_with(kCantFind)) m.resize(kCantFind.size());
  return messages;
}

std::vector<std::string> WithPaths(std::vector<std::string> messages, const std::string& ini,
                                   const std::string& arg) {
  for (std::string& m : messages) {
    if (const size_t at = m.find("{ini}"); at != std::string::npos) m.replace(at, 5, ini);
    if (const size_t at = m.find("{arg}"); at != std::string::npos) m.replace(at, 5, arg);
  }
  return messages;
}

TEST(LoadEepSettings, StartUpMatrix) {
  // argv: -1 none, 0-3 a file of that family, 4 a file without header word,
  // 5 a file that does not exist.
  struct Case {
    int argv;
    Ini ini;
    const char* sources;
    const char* defaults;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {-1, Ini::kPresent, "IIII", "0000", {}},
      {-1, Ini::kAbsent, "0000", "1111", {kCantFind}},
      {-1, Ini::kUnreadable, "FFFF", "0000", {kAllFallbackFolder}},
      {-1, Ini::kUnterminated, "III0", "0001", {kJqmFallback}},
      {-1, Ini::kLfOnly, "IIII", "0000", {}},
      {-1, Ini::kNamesMissingFiles, "0I00", "1011", {kCantFind, kCantFind}},
      {1, Ini::kPresent, "DADD", "0000", {}},
      {1, Ini::kAbsent, "0A00", "1011", {kCantFind}},
      {1, Ini::kUnreadable, "FAFF", "0000", {kIniFolderOnly}},
      {1, Ini::kUnterminated, "DADD", "0000", {}},
      {0, Ini::kPresent, "ADDD", "0000", {}},
      {2, Ini::kUnreadable, "FFAF", "0000", {kIniFolderOnly}},
      {3, Ini::kPresent, "DDDA", "0000", {}},
      {3, Ini::kAbsent, "000A", "1110", {kCantFind}},
      {3, Ini::kUnterminated, "DDDA", "0000", {kJqmFallback}},
      {4, Ini::kPresent, "IIII", "0000", {kUnknownNoHeader}},
      {4, Ini::kUnreadable, "FFFF", "0000", {kUnknownNoHeader, kAllFallbackFolder}},
      {5, Ini::kUnterminated, "III0", "0001", {kUnknownMissing, kJqmFallback}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("argv " + std::to_string(c.argv) + " ini " + std::to_string(static_cast<int>(c.ini)));
    TempFolder folder;
    OverrideProgramFolder(folder.path());
    PrepareFolder(folder, c.ini);
    std::vector<std::string> arguments;
    const std::string argPath = folder.File("arg.eep");
    if (c.argv >= 0 && c.argv < 4) WriteTagged(argPath, static_cast<size_t>(c.argv), 'A');
    if (c.argv == 4) WriteWholeFile(argPath, "NOTANEEP\r\n============================\r\nVID:AAAA\r\n");
    if (c.argv >= 0) arguments.push_back(argPath);

    CapturedOutput out;
    LoadEepSettings(arguments);
    EXPECT_EQ(Sources(), c.sources);
    EXPECT_EQ(DefaultsFlags(), c.defaults);
    std::string expectedCmd = "0000";
    if (c.argv >= 0 && c.argv < 4) expectedCmd[static_cast<size_t>(c.argv)] = '1';
    EXPECT_EQ(CommandLineFlags(), expectedCmd);
    EXPECT_EQ(WithoutMissingPaths(out.messages), WithPaths(c.messages, folder.File("eeprom.ini"), argPath));
    for (size_t i = 0; i < 4; ++i) {
      const ParamFamily& f = ParamFamilies()[i];
      if (f.cmdLine) {
        EXPECT_EQ(f.path, argPath);
      }
      if (c.sources[i] == 'D') {
        EXPECT_EQ(f.path, f.defaultName);
      }
      if (c.sources[i] == 'F') {
        EXPECT_EQ(f.path, f.fallbackName);
      }
    }
  }
  OverrideProgramFolder("");
}

// Families that "eeprom.ini" gives no file (no such file, an empty one, one
// without their lines) take their defaults, and one message names
// "eeprom.ini" and why, in place of one message per family without a path,
// and the lines that would give those families their files.
TEST(LoadEepSettings, FamiliesWithoutAFileInTheIniAreToldOnceByTheIni) {
  struct Case {
    const char* ini;  // nullptr: no "eeprom.ini"
    int argv;         // -1 or the family of a command-line file
    const char* defaults;
    const char* why;
    const char* todo;  // what the message says to do; "{ini}" stands for the file's path
  };
  const char* kWriteAll =
      "To read parameter files, write {ini} with a line for each family:\nQD426:.\\defq26.eep\n"
      "QD421:.\\defq21.eep\nQD427:.\\defq27.eep\nJQMUFD:.\\defqjqm.eep";
  const char* kAddThree =
      "To read their parameter files, add a line for each to {ini}:\nQD426:.\\defq26.eep\nQD427:.\\defq27.eep\n"
      "JQMUFD:.\\defqjqm.eep";
  const Case cases[] = {
      {nullptr, -1, "1111", "no such file", kWriteAll},
      {"", -1, "1111", "empty", kWriteAll},
      {"QD421:ini21.eep\r\n", -1, "1011", "it names no parameter file for QD426, QD427, JQMUFD", kAddThree},
      {"QD426:\r\nQD421:ini21.eep\r\n", -1, "1011", "it names no parameter file for QD426, QD427, JQMUFD",
       kAddThree},
      {nullptr, 1, "1011", "no such file",
       "To read parameter files, write {ini} with a line for each family:\nQD426:.\\defq26.eep\n"
       "QD427:.\\defq27.eep\nJQMUFD:.\\defqjqm.eep"},
      {"QD426:ini26.eep\r\n", 1, "0011", "it names no parameter file for QD427, JQMUFD",
       "To read their parameter files, add a line for each to {ini}:\nQD427:.\\defq27.eep\nJQMUFD:.\\defqjqm.eep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini ? c.ini : "(none)") + " argv " + std::to_string(c.argv));
    TempFolder folder;
    OverrideProgramFolder(folder.path());
    PrepareFolder(folder, Ini::kAbsent);
    if (c.ini) WriteWholeFile(folder.File("eeprom.ini"), c.ini);
    std::vector<std::string> arguments;
    if (c.argv >= 0) {
      WriteTagged(folder.File("arg.eep"), static_cast<size_t>(c.argv), 'A');
      arguments.push_back(folder.File("arg.eep"));
    }
    CapturedOutput out;
    LoadEepSettings(arguments);
    EXPECT_EQ(DefaultsFlags(), c.defaults);
    EXPECT_EQ(out.messages, WithPaths({kCantFind + " (" + folder.File("eeprom.ini") + ": " + c.why + ")\n" + c.todo},
                                      folder.File("eeprom.ini"), ""));
  }
  OverrideProgramFolder("");
}

// An "eeprom.ini" longer than the 4096 bytes read of it: a line past them,
// or cut by them, is not read, and the message says why, as for a
// parameter file.
TEST(LoadEepSettings, AnIniLongerThanWhatIsReadNamesTheLimit) {
  const std::string head = "QD426:ini26.eep\r\nQD421:ini21.eep\r\nQD427:ini27.eep\r\n";
  const std::string line = "JQMUFD:inijqm.eep\r\n";
  for (const size_t lineAt : {size_t{4200}, size_t{4090}}) {  // past the limit, across it
    SCOPED_TRACE(lineAt);
    TempFolder folder;
    OverrideProgramFolder(folder.path());
    PrepareFolder(folder, Ini::kAbsent);
    const std::string ini = head + std::string(lineAt - head.size() - 2, ';') + "\r\n" + line;
    ASSERT_EQ(ini.find(line), lineAt);
    WriteWholeFile(folder.File("eeprom.ini"), ini);
    CapturedOutput out;
    LoadEepSettings({});
    EXPECT_EQ(Sources(), "III0");
    EXPECT_EQ(DefaultsFlags(), "0001");
    EXPECT_EQ(out.messages, std::vector<std::string>{kCantFind + " (" + folder.File("eeprom.ini") +
                                                      ": it names no parameter file for JQMUFD) The file is longer "
                                                      "than the 4096 bytes that are read of it: rows past them are "
                                                      "not read."});
  }
  OverrideProgramFolder("");
}

// A command-line file that an editor began with a byte-order mark is known
// by its header line, as the parameter file reader reads it.
TEST(LoadEepSettings, ACommandLineFileWithAByteOrderMarkIsKnown) {
  for (size_t family = 0; family < 4; ++family) {
    SCOPED_TRACE(kFamilyTags[family]);
    TempFolder folder;
    OverrideProgramFolder(folder.path());
    PrepareFolder(folder, Ini::kPresent);
    WriteTagged(folder.File("arg.eep"), family, 'A');
    WriteWholeFile(folder.File("arg.eep"), "\xEF\xBB\xBF" + test::ReadWholeFile(folder.File("arg.eep")));
    CapturedOutput out;
    LoadEepSettings({folder.File("arg.eep")});
    std::string expected = "0000", sources = "DDDD";
    expected[family] = '1';
    sources[family] = 'A';
    EXPECT_EQ(CommandLineFlags(), expected);
    EXPECT_EQ(Sources(), sources);
    EXPECT_EQ(DefaultsFlags(), "0000");
    EXPECT_TRUE(out.messages.empty()) << out.messages.front();
  }
  OverrideProgramFolder("");
}

// A family's key counts wherever it stands in "eeprom.ini", not only at the
// start of a line: after a byte-order mark, after blanks, after other text.
TEST(LoadEepSettings, IniKeysCountWhereverTheyStand) {
  TempFolder folder;
  OverrideProgramFolder(folder.path());
  PrepareFolder(folder, Ini::kAbsent);
  WriteWholeFile(folder.File("eeprom.ini"),
                 "\xEF\xBB\xBFQD426:ini26.eep\r\n  QD421:ini21.eep\r\n"
                 "files QD427:ini27.eep\r\n\tJQMUFD:inijqm.eep\r\n");
  CapturedOutput out;
  LoadEepSettings({});
  EXPECT_EQ(Sources(), "IIII");
  EXPECT_EQ(g_eepPath421, "ini21.eep");
  EXPECT_TRUE(out.messages.empty()) << out.messages.front();
  OverrideProgramFolder("");
}

// An "eeprom.ini" that is a link to nowhere is named, with the reason.
TEST(LoadEepSettings, AnIniLinkToNowhereIsNamed) {
  TempFolder folder;
  OverrideProgramFolder(folder.path());
  PrepareFolder(folder, Ini::kAbsent);
  std::filesystem::create_symlink(folder.File("gone.ini"), folder.File("eeprom.ini"));
  CapturedOutput out;
  LoadEepSettings({});
  ASSERT_FALSE(out.messages.empty());
  EXPECT_EQ(out.messages[0], kAllFallback + " (" + folder.File("eeprom.ini") + ": a symbolic link to " +
                                 folder.File("gone.ini") + ", which does not exist)");
  OverrideProgramFolder("");
}

// An "eeprom.ini" that cannot be read, and no fallback file beside it (or
// some): one message tells it, as for a missing "eeprom.ini", and names
// each fallback file that is not there once; those families take their
// built-in values, the others read their fallback file.
TEST(LoadEepSettings, EachMissingFallbackFileIsNamedOnce) {
  struct Unreadable {
    const char* name;
    std::function<void(const std::string& ini)> put;
    const char* reason;
  };
  const Unreadable kinds[] = {
      {"folder", [](const std::string& ini) { std::filesystem::create_directory(ini); }, "a folder, not a file"},
      {"pipe", [](const std::string& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, "a pipe, not a file"},
      {"device", [](const std::string& ini) { std::filesystem::create_symlink("/dev/null", ini); },
       "a device, not a file"},
      {"loop of links",
       [](const std::string& ini) {
         std::filesystem::create_symlink(ini + ".2", ini);
         std::filesystem::create_symlink(ini, ini + ".2");
       },
       "a loop of symbolic links"},
  };
  for (const Unreadable& kind : kinds) {
    for (const bool someFallbacks : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (someFallbacks ? ", two fallback files" : ", no fallback file"));
      TempFolder folder;
      OverrideProgramFolder(folder.path());
      PrepareFolder(folder, Ini::kAbsent);
      kind.put(folder.File("eeprom.ini"));
      const size_t kept = someFallbacks ? 2 : 0;  // the first families keep theirs
      for (size_t i = kept; i < 4; ++i) std::filesystem::remove(folder.File(kFallbackNames[i]));
      CapturedOutput out;
      LoadEepSettings({});
      std::string missing;
      for (size_t i = kept; i < 4; ++i)
        missing += (missing.empty() ? "" : ", ") + std::string(ParamFamilies()[i].fallbackName);
      ASSERT_EQ(out.messages.size(), 1u) << out.messages.back();
      EXPECT_EQ(out.messages[0], kAllFallback + " (" + folder.File("eeprom.ini") + ": " + kind.reason + "; " +
                                     missing + " not found: built-in values)");
      EXPECT_EQ(Sources(), someFallbacks ? "FF00" : "0000");
      EXPECT_EQ(DefaultsFlags(), someFallbacks ? "0011" : "1111");
      OverrideProgramFolder("");
    }
  }
}

TEST(LoadEepSettings, IniPathsAreKeptAsWritten) {
  TempFolder folder;
  OverrideProgramFolder(folder.path());
  PrepareFolder(folder, Ini::kPresent);
  CapturedOutput out;
  LoadEepSettings({});
  EXPECT_EQ(g_eepPath426, ".\\ini26.eep");
  EXPECT_EQ(g_eepPath421, "ini21.eep");
  EXPECT_EQ(g_eepPathJQMUFD, ".\\inijqm.eep");
  // Two arguments are no command-line file.
  LoadEepSettings({folder.File("ini21.eep"), "x"});
  EXPECT_EQ(CommandLineFlags(), "0000");
  OverrideProgramFolder("");
}

TEST(LoadEepSettings, AnUnlistableProgramFolderMarksEveryFamilyForDefaults) {
  TempFolder folder;
  OverrideProgramFolder(folder.File("gone"));
  CapturedOutput out;
  LoadEepSettings({});
  ASSERT_FALSE(out.messages.empty());
  EXPECT_EQ(out.messages[0], "Directory of initial file is empty!");
  EXPECT_EQ(DefaultsFlags(), "1111");
  EXPECT_EQ(Sources(), "0000");
  OverrideProgramFolder("");
}

}  // namespace
}  // namespace trevik
