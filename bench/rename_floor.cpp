// The floor of a rebuild over existing pages: every file of PAGES is read
// and its bytes are written to a temporary file that is then renamed over
// it. No composing, no register, no index: only the system calls a rebuild
// cannot do without, writing exactly the bytes the build wrote. (A page is
// larger than its source, and on the generated site that difference takes
// each page from one disk block to two; a floor writing the sources' bytes
// would write half the blocks a rebuild must.)
//
//   rename_floor PAGES

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Die(const std::string& what) {
  std::perror(what.c_str());
  _exit(1);
}

void RewriteOne(const std::string& folder, const std::string& name,
                std::string& buffer) {
  const std::string page = folder + "/" + name;
  const int in = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Die(page);
  struct stat info;
  if (::fstat(in, &info) != 0) Die(page);
  buffer.resize(static_cast<std::size_t>(info.st_size));
  if (::read(in, buffer.data(), buffer.size()) !=
      static_cast<ssize_t>(buffer.size())) {
    Die(page);
  }
  ::close(in);
  const std::string temporary = folder + "/." + name + ".tmp";
  const int out = ::open(temporary.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Die(temporary);
  if (::write(out, buffer.data(), buffer.size()) !=
      static_cast<ssize_t>(buffer.size())) {
    Die(temporary);
  }
  if (::close(out) != 0) Die(temporary);
  if (::rename(temporary.c_str(), page.c_str()) != 0) Die(page);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rename_floor PAGES\n");
    return 2;
  }
  const std::string folder = argv[1];
  // The names are taken first, as the rewrite adds entries to the folder.
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) Die(folder);
  while (const dirent* page = ::readdir(dir)) {
    if (page->d_name[0] == '.' || page->d_type == DT_DIR) continue;
    names.emplace_back(page->d_name);
  }
  ::closedir(dir);
  std::string buffer;
  for (const std::string& name : names) RewriteOne(folder, name, buffer);
  return 0;
}
