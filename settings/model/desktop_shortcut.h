#pragma once
// The desktop shortcut to a saved parameter file: a launcher in the desktop
// folder that starts the program from its own folder with that file as its
// argument.
#include <string>
#include <string_view>

namespace trevik::settings {

// Why `name` cannot name a launcher, or empty: it is required, and it may
// not hold '/' or be "." or "..", so the launcher stays in the desktop
// folder, nor hold a control character, which a file name on the desktop
// would carry.
std::string ShortcutNameRefusal(std::string_view name);

// One argument of a launcher's Exec line: quoted, with '"', '`', '$' and
// '\' escaped inside the quotes, '%' doubled, and the result escaped again
// as the entry's string value (backslashes, line breaks and tabs), so that
// no character of the argument can end the line.
std::string ExecArgument(std::string_view argument);

// The launcher's text.
std::string DesktopEntryText(std::string_view name, std::string_view description, std::string_view program,
                             std::string_view programFolder, std::string_view parameterFile);

// Writes (or replaces) "<desktop>/<name>.desktop", executable; the operator
// is told about a refused name, a value holding a control character other
// than a line break or a tab, or a failed write. True when it was written.
bool CreateDesktopShortcut(const std::string& desktopFolder, std::string_view name, std::string_view description,
                           const std::string& program, const std::string& parameterFile);

}  // namespace trevik::settings
