// The floor of a rebuild over existing pages: for every file of every
// category folder of INPUT, read it and write its bytes to a temporary file
// in OUTPUT that is then renamed over the page of the same name. No
// composing, no register, no index: only the system calls a rebuild cannot
// do without.
//
//   rename_floor INPUT OUTPUT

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

void CopyOne(const std::string& source, const std::string& output_dir,
             const std::string& name, std::string& buffer) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Die(source);
  struct stat info;
  if (::fstat(in, &info) != 0) Die(source);
  buffer.resize(static_cast<std::size_t>(info.st_size));
  if (::read(in, buffer.data(), buffer.size()) !=
      static_cast<ssize_t>(buffer.size())) {
    Die(source);
  }
  ::close(in);
  const std::string target = output_dir + "/" + name;
  const std::string temporary = output_dir + "/." + name + ".tmp";
  const int out = ::open(temporary.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Die(temporary);
  if (::write(out, buffer.data(), buffer.size()) !=
      static_cast<ssize_t>(buffer.size())) {
    Die(temporary);
  }
  if (::close(out) != 0) Die(temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) Die(target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rename_floor INPUT OUTPUT\n");
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  std::string buffer;
  DIR* top = ::opendir(input.c_str());
  if (top == nullptr) Die(input);
  while (const dirent* category = ::readdir(top)) {
    if (category->d_name[0] == '.') continue;
    const std::string folder = input + "/" + category->d_name;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* page = ::readdir(dir)) {
      if (page->d_name[0] == '.') continue;
      CopyOne(folder + "/" + page->d_name, output, page->d_name, buffer);
    }
    ::closedir(dir);
  }
  ::closedir(top);
  return 0;
}
