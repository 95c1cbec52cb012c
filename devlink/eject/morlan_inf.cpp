/*
 * Parses the [DeviceSession] section of Morlan.inf into a MorlanDeviceSession. SectionValues scans
 * the lines once, tracks whether the latest section header matched, and keeps the first value of
 * each lower-cased key. ParseMorlanInf then reads DeviceCount and either flags NonChk or collects
 * the keys "1" to n. ReadMorlanInf loads the file under a size cap and gives an empty session when
 * it cannot.
 */
#include "devlink/eject/morlan_inf.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "shared/platform/ascii_case.h"
#include "shared/platform/input_file.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

constexpr std::string_view kSection = "DeviceSession";
// The file is a few lines; a larger one is not read.
constexpr size_t kMaxMorlanInfBytes = 1 << 20;

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  // The value is cut to kMaxHardwareIdLength characters after unquoting; a single quote character
  // alone is kept, since unquoting needs at least two characters.
  return value.substr(0, std::min(value.size(), kMaxHardwareIdLength));
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = FoldAsciiCase(c);
  return lower;
}

// The section's keys (lower case) with the value of their first occurrence.
std::map<std::string, std::string> SectionValues(std::string_view text) {
  std::map<std::string, std::string> values;
  bool inSection = false;
  size_t start = 0;
  // The loop runs while start <= size, so a last line without a newline is still read; after that
  // line start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without ']' also ends the section; keys after it are ignored until a matching
      // header appears.
      inSection = close != std::string_view::npos && EqualIgnoringCase(Trim(line.substr(1, close - 1)), kSection);
      continue;
    }
    const size_t equals = line.find('=');
    if (inSection && equals != std::string_view::npos)
      values.emplace(Lower(Trim(line.substr(0, equals))), Unquoted(Trim(line.substr(equals + 1))));
  }
  return values;
}

// The decimal value as the C library's atoi reads it, held to
// [0, kMaxListedHardwareIds].
int ListedCount(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min<long long>(value * 10 + (text[i] - '0'), kMaxListedHardwareIds);
  // A minus sign gives 0, and so does text without leading digits, such as "abc".
  return negative ? 0 : static_cast<int>(value);
}

}  // namespace

MorlanDeviceSession ParseMorlanInf(std::string_view text) {
  MorlanDeviceSession session;
  const std::map<std::string, std::string> values = SectionValues(text);
  const auto count = values.find("devicecount");
  if (count == values.end() || count->second.empty()) return session;
  session.deviceCount = count->second;
  session.nonChk = EqualIgnoringCase(count->second, "NonChk");
  if (session.nonChk) return session;
  const int n = ListedCount(count->second);
  for (int i = 1; i <= n; ++i) {
    const auto id = values.find(std::to_string(i));
    // With DeviceCount 3 and only keys 1 and 3 present, the list is {value of 1, "0", value of 3}.
    session.listedIds.push_back(id != values.end() ? id->second : "0");
  }
  return session;
}

MorlanDeviceSession ReadMorlanInf(const std::string& folder) {
  const std::string path = folder + "/" + kMorlanInfName;
  std::string text;
  const InputFileStatus read = ReadInputFile(path, kMaxMorlanInfBytes, BeyondLimit::kRefuse, text);
  if (read.Ok()) return ParseMorlanInf(text);
  // A missing file gives no message; any other read fault is shown to the operator, and both cases
  // return an empty session.
  if (read.fault != InputFileFault::kMissing)
    ShowMessage("Morlan.inf is not read, the disks of the bulk-only driver are not ejected (" +
                InputFileProblem(path, read) + ")");
  return {};
}

}  // namespace trevik
