#pragma once
// What the subcommands' arguments have in common.
#include <cstdint>
#include <string>
#include <vector>

namespace trevik::bench {

// Whether `text` is a whole number (decimal digits alone, no sign) that
// fits; stored in `value` when it is.
bool ParseWholeNumber(const std::string& text, uint64_t& value);

// Refuses a command's arguments: "COMMAND: REASON" and the command's
// usage on the standard error; returns the exit status of a wrong usage (2).
int WrongArguments(const char* command, const std::string& reason, const std::string& usage);

// Whether the arguments ask for the usage (--help or -h anywhere), as the
// project's scripts take them.
bool AsksForHelp(const std::vector<std::string>& args);

}  // namespace trevik::bench
