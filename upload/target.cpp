#include "upload/target.h"

#include <cstring>

namespace upload {

std::string PartPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name) + "." + path.substr(name) + ".tarnwell-part";
}

bool IsPartName(const std::string& name) {
  return name.size() > std::strlen("..tarnwell-part") && name[0] == '.' &&
         name.ends_with(".tarnwell-part");
}

}  // namespace upload
