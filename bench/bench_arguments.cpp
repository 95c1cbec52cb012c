/*
 * Helpers the bench subcommands share for their arguments: a strict unsigned decimal parser, the
 * refusal that prints the usage and yields exit status 2, and a scan for help flags.
 */
#include "bench/bench_arguments.h"

#include <charconv>
#include <cstdio>

namespace trevik::bench {

bool ParseWholeNumber(const std::string& text, uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // Twenty nines overflow 64 bits, so from_chars reports out of range and the text is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int WrongArguments(const char* command, const std::string& reason, const std::string& usage) {
  std::fprintf(stderr, "%s: %s\nusage: trevik-bench %s\n", command, reason.c_str(), usage.c_str());
  return 2;
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

}  // namespace trevik::bench
