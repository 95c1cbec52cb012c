#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace trevik {

// The debugger output: data mismatches and command buffers are written here.
// By default it goes to stderr; the environment variable TREVIK_DEBUG_LOG (or
// SetDebugOutputFile) sends it to a file instead. Each call is one entry;
// the sink receives the text exactly as given.
void DebugOutput(std::string_view text);

// Appends debug output to `path` from now on; an empty path returns to stderr.
void SetDebugOutputFile(const std::string& path);

// Tests capture the output; an empty function restores the default.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace trevik
