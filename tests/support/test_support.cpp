/*
 * Test helpers built on POSIX calls and /proc. CapturedOutput swaps in the platform's message and
 * debug sinks and its clock for its lifetime and restores them in reverse order, while the free
 * functions build names, folders and command results.
 */
#include "tests/support/test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "shared/platform/clock.h"
#include "shared/platform/debug_output.h"
#include "shared/platform/message_sink.h"

namespace trevik::test {

CapturedOutput::CapturedOutput() {
  UseVirtualClock(true);
  SetMessageSink([this](std::string_view text) { messages.emplace_back(text); });
  SetDebugOutputSink([this](std::string_view text) { debug.append(text); });
}

CapturedOutput::~CapturedOutput() {
  SetMessageSink({});
  SetDebugOutputSink({});
  UseVirtualClock(false);
}

std::string CaseName(std::initializer_list<std::string_view> parts) {
  std::string name;
  for (std::string_view part : parts) {
    if (!name.empty()) name += '_';
    size_t before = name.size();
    for (char c : part)
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) name += c;
    // A part with no letters or digits still leaves a mark: {"a-b", ""} gives "ab_empty", and
    // {"-+"} gives "x".
    if (name.size() == before) name += part.empty() ? "empty" : "x";
  }
  return name;
}

std::string_view FamilyWord(ChipFamily family) {
  switch (family) {
    case FAMILY_426: return "QD426";
    case FAMILY_421: return "QD421";
    case FAMILY_427: return "QD427";
    case FAMILY_JQMUFD: return "JQMUFD";
    default: return "None";
  }
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trevik-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty and the destructor removes
  // nothing.
  path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

CommandOutcome RunShellCommand(const std::string& command) {
  CommandOutcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char chunk[4096];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) outcome.output.append(chunk, n);
  const int status = ::pclose(pipe);
  // A command ended by a signal reports -1, the same as one popen could not start.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

bool ProcessRunning(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, command, state;
  // The state is the third field of the stat file. A missing file, a zombie (Z) or a dead (X)
  // state all count as not running.
  return stat >> number >> command >> state && state != "Z" && state != "X";
}

}  // namespace trevik::test
