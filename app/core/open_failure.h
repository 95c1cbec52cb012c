#pragma once
// The operator's messages when "View Log" cannot open the log: the message,
// then the file and the reason on a line of their own.
#include <string>
#include <string_view>

namespace trevik {

// Why xdg-open, the desktop's opener, ended with `exitStatus` (not 0).
std::string XdgOpenFailureReason(int exitStatus);

// `message`, then "<path>: <reason>".
std::string ViewLogFailure(std::string_view message, const std::string& path, const std::string& reason);

// "Open file failed!!", then "<path>: <reason>".
std::string OpenFileFailedMessage(const std::string& path, const std::string& reason);

// Why the log cannot be opened without xdg-open.
inline constexpr const char* kNoOpenerReason =
    "xdg-open, which opens it with the desktop's program for text files, is not on the PATH (scripts/setup "
    "installs it)";

}  // namespace trevik
