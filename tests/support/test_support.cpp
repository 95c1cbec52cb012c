#include "tests/support/test_support.h"

#include <filesystem>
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

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trevik-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace trevik::test
