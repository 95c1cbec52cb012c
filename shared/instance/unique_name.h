#pragma once
#include <string>
#include <string_view>

namespace trevik {

// Option bits of BuildUniqueObjectName: which parts of the session the name
// is scoped to. Both programs pass none, so their name is the base itself.
enum UniqueNameOption : unsigned {
  UNIQUE_TO_SESSION = 0x1,  // "-" and the login session id
  UNIQUE_TO_DESKTOP = 0x2,  // "-" and the desktop name
  UNIQUE_TO_USER = 0x4,     // "-domain-user"
};

// The base name followed by the parts the option bits ask for, in the order
// desktop, session, user. The result never exceeds 259 characters: a part
// that would not fit is left out.
std::string BuildUniqueObjectName(std::string_view base, unsigned options);

}  // namespace trevik
