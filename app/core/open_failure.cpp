/*
 * Builds the operator's failure texts for viewing the log. It turns xdg-open exit statuses into a
 * reason and joins the message, path and reason.
 */
#include "app/core/open_failure.h"

namespace trevik {

std::string XdgOpenFailureReason(int exitStatus) {
  // xdg-open's documented exit statuses.
  const char* why = nullptr;
  switch (exitStatus) {
    case 1: why = "xdg-open refused its command line"; break;
    case 2: why = "xdg-open found no such file"; break;
    case 3: why = "xdg-open found no program that opens text files (scripts/setup installs one)"; break;
    case 4: why = "the program that opens text files failed"; break;
    // Any other status, negative ones included, gets the general reason. The number is appended
    // either way; for example, 5 gives "xdg-open failed (exit status 5)".
    default: why = "xdg-open failed"; break;
  }
  return std::string(why) + " (exit status " + std::to_string(exitStatus) + ")";
}

std::string ViewLogFailure(std::string_view message, const std::string& path, const std::string& reason) {
  return std::string(message) + "\n" + path + ": " + reason;
}

std::string OpenFileFailedMessage(const std::string& path, const std::string& reason) {
  return ViewLogFailure("Open file failed!!", path, reason);
}

}  // namespace trevik
