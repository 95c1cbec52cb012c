#pragma once
// The console's start-up after the single-instance test: the companion, the
// driver installer, the parameter files and the main frame; and what ends
// the program when the command line names a file that cannot be opened.
#include <memory>
#include <string>
#include <vector>

#include "app/core/console_links.h"

namespace trevik {

class CMainFrame;

inline constexpr const char* kCompanionMissing = "Vantrel not execute, please use Eject to eject all devices";

class CTrevikApp {
 public:
  // `arguments`: the command-line words after the program's name. Returns
  // the shown main frame, or null when the program ends.
  std::unique_ptr<CMainFrame> InitInstance(const std::vector<std::string>& arguments,
                                           ConsoleLinks links = DefaultConsoleLinks());
};

}  // namespace trevik
