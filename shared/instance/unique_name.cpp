/*
 * Builds an instance name from the base, cut to 259 characters, followed by desktop, session and
 * user parts as the option bits ask. Each part is added whole, or skipped when it would take the
 * name past the limit, so a later, shorter part can still fit.
 */
#include "shared/instance/unique_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace trevik {
namespace {

constexpr size_t kMaxNameLength = 259;

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string UserName() {
  // The password entry comes first; USER is read only when getuid has none.
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_name;
  return EnvOrEmpty("USER");
}

void AppendIfFits(std::string& name, const std::string& part) {
  if (name.size() + part.size() <= kMaxNameLength) name += part;
}

}  // namespace

std::string BuildUniqueObjectName(std::string_view base, unsigned options) {
  std::string name(base.substr(0, kMaxNameLength));
  if (options & UNIQUE_TO_DESKTOP) {
    std::string desktop = EnvOrEmpty("XDG_SESSION_DESKTOP");
    if (desktop.empty()) desktop = EnvOrEmpty("DISPLAY");
    // Without a desktop name the system's fallback word stands in.
    AppendIfFits(name, "-" + (desktop.empty() ? std::string("Win9x") : desktop));
  }
  if (options & UNIQUE_TO_SESSION) {
    char text[24];
    // Eight zeros, then the session id in eight hex digits: session 1234 gives
    // "-00000000000004d2".
    std::snprintf(text, sizeof text, "-%08x%08x", 0u, static_cast<unsigned>(getsid(0)));
    AppendIfFits(name, text);
  }
  if (options & UNIQUE_TO_USER) {
    std::string domain = EnvOrEmpty("USERDOMAIN").substr(0, 64);
    std::string user = UserName().substr(0, 64);
    if (!user.empty()) AppendIfFits(name, "-" + domain + "-" + user);
  }
  return name;
}

}  // namespace trevik
