// Writes a site for the build benchmark: templates and N source pages of
// about 4 KB in 20 categories, each with a title, keywords and a few links.
// With --folders, the same pages in the folders layout, spread over 400
// folders three deep (20 x 5 x 4), and a header that reaches the
// stylesheet through ###root###.
//
//   make_site FOLDER N [--folders]

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Page i belongs to category i % kCategories, so page numbers alone decide where pages go and a
// run with the same N writes the same site.
constexpr int kCategories = 20;
constexpr int kPageBytes = 4096;

// Ends the program with status 1 on a failed open, a short write or a failed close. The close is
// checked too, because buffered bytes may reach the disk only then.
void WriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) !=
                             text.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// An existing path counts as success: MakeFolders asks for the same parents many times, and the
// tool can run over an earlier site.
void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// Six digits with leading zeros keep names in number order up to 999999: page 7 is
// page000007.html.
std::string PageName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "page%06d.html", i);
  return name;
}

std::string Page(int i, int pages) {
  std::string text =
      "<html>\n<head>\n<title>Page number " + std::to_string(i) +
      "</title>\n<meta name=\"keywords\" content=\"bench, page" +
      std::to_string(i) + ", category" + std::to_string(i % kCategories) +
      "\">\n</head>\n<body>\n<h1>Page " + std::to_string(i) + "</h1>\n";
  // The remainder wraps links back into the site: of 10,000 pages, page 5 links to 7924, 5843 and
  // 3762.
  for (int link = 1; link <= 3; ++link) {
    text += "<p>See <a href=\"" + PageName((i + link * 7919) % pages) +
            "\">another page</a>.</p>\n";
  }
  // Paragraphs are added only while the text stays under 4076 bytes. The closing tags take 16
  // more, so a page ends just below kPageBytes.
  static const std::string kParagraph =
      "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
      "eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim "
      "ad minim veniam, quis nostrud exercitation ullamco laboris.</p>\r\n";
  while (text.size() + kParagraph.size() < kPageBytes - 20) text += kParagraph;
  text += "</body>\n</html>\n";
  return text;
}

}  // namespace

// The folder below input/ of page `i`, ending in '/'.
std::string FolderOf(int i, bool nested) {
  std::string folder = "Category" + std::to_string(i % kCategories) + "/";
  if (nested) {
    // The divisors make the three levels vary independently, so all 400 folders are used once
    // before any repeats. Page 347 goes to Category7/part2/section3/.
    folder += "part" + std::to_string(i / kCategories % 5) + "/section" +
              std::to_string(i / (kCategories * 5) % 4) + "/";
  }
  return folder;
}

void MakeFolders(const std::string& path) {
  // Starting at 1 skips the leading slash of an absolute path. Each prefix that ends before a
  // slash is made, parents first, so the last folder is made only if the path ends in '/'.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    MakeFolder(path.substr(0, slash));
  }
}

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "--folders")) {
    std::fprintf(stderr, "usage: make_site FOLDER N [--folders]\n");
    return 2;
  }
  const std::string site = argv[1];
  const int pages = std::atoi(argv[2]);
  // The check above lets a fourth argument through only if it is --folders, so the count is enough
  // here.
  const bool nested = argc == 4;
  MakeFolder(site);
  MakeFolder(site + "/input");
  MakeFolder(site + "/templates");
  WriteFile(site + "/templates/header.html",
            std::string("<!DOCTYPE html>\n<html>\n<head>\n"
                        "<meta charset=\"utf-8\">\n"
                        "<link rel=\"stylesheet\" href=\"") +
                (nested ? "###root###" : "") +
                "style.css\">\n</head>\n<body>\n");
  if (nested) {
    WriteFile(site + "/tarnwell.toml", "[build]\nlayout = \"folders\"\n");
  }
  WriteFile(site + "/templates/article.html",
            "<article>\n<p class=\"date\">###date###</p>\n");
  WriteFile(site + "/templates/footer.html",
            "</article>\n<footer>Bench site</footer>\n</body>\n</html>\n");
  WriteFile(site + "/templates/index-b4.html", "<h1>Index</h1>\n");
  WriteFile(site + "/templates/index-after.html", "<p>End of index</p>\n");
  for (int i = 0; i < pages; ++i) {
    const std::string folder = site + "/input/" + FolderOf(i, nested);
    // The first 400 pages reach every folder of either layout, so later pages skip the mkdir
    // calls. The folders must exist before WriteFile, which makes none.
    if (i < kCategories * 20) MakeFolders(folder);
    WriteFile(folder + PageName(i), Page(i, pages));
  }
  return 0;
}
