#pragma once
// The operator's message when "View Log" cannot open the log: the message,
// then the file and the reason on a line of their own.
#include <string>

namespace trevik {

// Why xdg-open, the desktop's opener, ended with `exitStatus` (not 0).
std::string XdgOpenFailureReason(int exitStatus);

// "Open file failed!!", then "<path>: <reason>".
std::string OpenFileFailedMessage(const std::string& path, const std::string& reason);

}  // namespace trevik
