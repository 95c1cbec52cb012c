/*
 * Builds and writes a desktop launcher that opens a saved parameter file. CreateDesktopShortcut
 * first asks ShortcutNameRefusal about the name. It then rejects any value holding a control
 * character that cannot be escaped. After that it writes the text from DesktopEntryText atomically
 * and makes a regular file executable. Each Exec argument is escaped twice, in a fixed order:
 * ExecArgument quotes it for the Exec line, then EntryValue escapes the result as a string value.
 */
#include "settings/model/desktop_shortcut.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "settings/model/character_name.h"
#include "shared/platform/atomic_file.h"
#include "shared/platform/message_sink.h"

namespace trevik::settings {
namespace {

// A key's value on one line: line breaks, tabs and backslashes escaped.
std::string EntryValue(std::string_view text) {
  // Each of the four characters becomes two characters. For example, a tab becomes backslash-t and
  // a single backslash becomes two, so the value always stays on one line.
  std::string value;
  for (char c : text) {
    if (c == '\n') value += "\\n";
    else if (c == '\r') value += "\\r";
    else if (c == '\t') value += "\\t";
    else if (c == '\\') value += "\\\\";
    else value += c;
  }
  return value;
}

// Control means bytes below 0x20 and DEL (0x7F). Bytes from 0x80 up are not control characters, so
// UTF-8 text passes.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }

// The first control character that no escape of a launcher's value can
// express, or 0.
char UnwritableControl(std::string_view text) {
  // Line feeds, carriage returns and tabs are skipped because EntryValue can escape them.
  for (char c : text)
    if (IsControl(c) && c != '\n' && c != '\r' && c != '\t') return c;
  return 0;
}

}  // namespace

std::string ShortcutNameRefusal(std::string_view name) {
  if (name.empty()) return "Please enter a name for the shortcut.";
  if (name == "." || name == "..") return "Name: the shortcut name may not be \".\" or \"..\", please choose another.";
  // Only the first offending byte is named in the message.
  const auto bad = std::find_if(name.begin(), name.end(), [](char c) { return c == '/' || IsControl(c); });
  if (bad == name.end()) return {};
  return "Name: the shortcut name holds " + CharacterName(static_cast<unsigned char>(*bad)) +
         ", which the name of a file on the desktop cannot hold, please choose another.";
}

std::string ExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // Inside the quotes, '"', '`', '$' and '\' take a backslash, and '%' is doubled so the Exec
    // line reads it as a literal percent. For example, a$b%c becomes "a\$b%%c". EntryValue then
    // doubles that backslash.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EntryValue(quoted);
}

std::string DesktopEntryText(std::string_view name, std::string_view description, std::string_view program,
                             std::string_view programFolder, std::string_view parameterFile) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + EntryValue(name) + "\n";
  if (!description.empty()) text += "Comment=" + EntryValue(description) + "\n";
  // The program and the parameter file are quoted separately, so a blank in either path stays
  // inside its own argument.
  text += "Exec=" + ExecArgument(program) + " " + ExecArgument(parameterFile) + "\n";
  text += "Path=" + EntryValue(programFolder) + "\n";
  text += "Terminal=false\n";
  return text;
}

bool CreateDesktopShortcut(const std::string& desktopFolder, std::string_view name, std::string_view description,
                           const std::string& program, const std::string& parameterFile) {
  if (std::string refusal = ShortcutNameRefusal(name); !refusal.empty()) {
    ShowMessage(refusal);
    return false;
  }
  // The values are checked in this order, and the first one with a bad control character stops the
  // shortcut before anything is written.
  const std::pair<const char*, std::string_view> values[] = {
      {"Description", description}, {"The program's path", program}, {"The saved file's path", parameterFile}};
  for (const auto& [what, value] : values) {
    const char c = UnwritableControl(value);
    if (!c) continue;
    ShowMessage(std::string(what) + ": holds " + CharacterName(static_cast<unsigned char>(c)) +
                ", which a desktop launcher cannot hold; the shortcut is not made.");
    return false;
  }
  std::error_code ec;
  // The error code from this call is not tested; the write below decides whether the shortcut is
  // made.
  std::filesystem::create_directories(desktopFolder, ec);
  const std::string path = desktopFolder + "/" + std::string(name) + ".desktop";
  // The launcher's working folder is the program's own folder. A program given without a folder
  // yields an empty Path.
  const std::string folder = std::filesystem::path(program).parent_path().string();
  const WriteFileResult written =
      WriteFileAtomically(path, DesktopEntryText(name, description, program, folder, parameterFile));
  if (written.kind != WriteFileResult::kOk) {
    ShowMessage("The shortcut could not be written (" + path + ": " + WriteFailureReason(written) + ")");
    return false;
  }
  // A launcher is a file the desktop may run; a device or pipe the name
  // leads to keeps its own permissions.
  struct stat st {};
  // If stat fails, chmod is skipped and the function still returns true. When chmod fails, errno
  // is read at once, before any other call can change it.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::chmod(path.c_str(), 0755) != 0) {
    ShowMessage("The shortcut could not be written (" + path + ": " + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

}  // namespace trevik::settings
