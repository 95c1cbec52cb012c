#include "shared/platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace trevik {
namespace {

struct DebugState {
  std::mutex mutex;
  std::function<void(std::string_view)> sink;
  std::FILE* file = nullptr;
  bool initialised = false;
};

DebugState& State() {
  static DebugState state;
  return state;
}

void OpenFileLocked(DebugState& s, const std::string& path) {
  if (s.file) std::fclose(s.file);
  s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

}  // namespace

void DebugOutput(std::string_view text) {
  DebugState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.sink) {
    s.sink(text);
    return;
  }
  if (!s.initialised) {
    s.initialised = true;
    if (const char* path = std::getenv("TREVIK_DEBUG_LOG")) OpenFileLocked(s, path);
  }
  std::FILE* out = s.file ? s.file : stderr;
  // Each call is one entry of the debugger output, as a debug viewer shows
  // it: an entry without a line end of its own gets one.
  std::fwrite(text.data(), 1, text.size(), out);
  if (text.empty() || text.back() != '\n') std::fputc('\n', out);
  std::fflush(out);
}

void SetDebugOutputFile(const std::string& path) {
  DebugState& s = State();
  std::lock_guard lock(s.mutex);
  s.initialised = true;
  OpenFileLocked(s, path);
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
  DebugState& s = State();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

}  // namespace trevik
