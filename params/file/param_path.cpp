/*
 * Maps stored parameter paths to local ones and names them for messages.
 */
#include "params/file/param_path.h"

#include <algorithm>

#include "params/device_param_record.h"
#include "shared/platform/program_folder.h"

namespace trevik {

std::string ResolveParamPath(std::string_view stored) {
  std::string path(stored);
  if (path.starts_with('/')) return path;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return path;
  // "defq26.eep" becomes the program folder plus "/defq26.eep". "data\pub1" becomes "data/pub1"
  // and stays relative.
  if (path.find('/') == std::string::npos) return ProgramFolder() + "/" + path;
  if (path.starts_with("./")) return ProgramFolder() + "/" + path.substr(2);
  return path;
}

std::string NamedParamPath(std::string_view stored) {
  const std::string resolved = ResolveParamPath(stored);
  // Compares with the stored text, so ".\x" always differs and gets the parenthesis, while an
  // absolute path is shown once.
  return resolved == stored ? resolved : std::string(stored) + " (" + resolved + ")";
}

std::string SourcePath(const char (&field)[260]) { return ResolveParamPath(FieldText(field)); }

}  // namespace trevik
