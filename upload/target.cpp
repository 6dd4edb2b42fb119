/*
 * Keeps the naming rules for paths and temporary files in one place, so that what PartPath builds,
 * IsPartName recognises.
 */
#include "upload/target.h"

#include <cstring>

namespace upload {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string PartPath(const std::string& path) {
  const std::string folder = FolderOf(path);
  return folder + "." + path.substr(folder.size()) + ".tarnwell-part";
}

bool IsPartName(const std::string& name) {
  // The length test demands at least one character between the leading dot and the ending.
  return name.size() > std::strlen("..tarnwell-part") && name[0] == '.' &&
         name.ends_with(".tarnwell-part");
}

}  // namespace upload
