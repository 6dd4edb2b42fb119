/*
 * Turns an existing static site into a new site folder: its files are copied below input/, and
 * templates and a settings file are written beside them. MoveSiteIn lists and counts the files
 * first, and turns down a source without pages or a target that is not empty before it writes
 * anything. While copying, it passes each page to a SharedHead, whose language and stylesheets go
 * into the header template, so the templates have to come after the copying. From the moment the
 * target folder exists, MadeSoFar undoes the work on each early return, until Keep is called.
 */
#include "moving_in/move_site_in.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "moving_in/shared_head.h"
#include "publish/xml_text.h"
#include "site/compose_page.h"
#include "site/listing.h"
#include "site/site_layout.h"
#include "site/static_files.h"

namespace moving_in {
namespace {

namespace fs = std::filesystem;

// A name beginning with "." that the build does not publish.
bool IsHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.' && !site::IsPublishedDotName(name);
}

// Goes by the file name alone, so pages in subfolders count too.
bool IsPage(const fs::path& path) {
  return site::MatchesPattern(path.filename().string(), site::kPagePattern);
}

// The files of `from` to copy, as paths below it, hidden ones left out.
std::vector<fs::path> FilesOf(const fs::path& from, std::error_code& error) {
  // An error in opening the folder or in stepping through it ends the walk with a partial list, so
  // the caller must test error before using the result.
  std::vector<fs::path> files;
  fs::recursive_directory_iterator walk(
      from, fs::directory_options::follow_directory_symlink, error);
  for (const fs::recursive_directory_iterator end; !error && walk != end;
       walk.increment(error)) {
    if (IsHidden(walk->path())) {
      if (walk->is_directory()) walk.disable_recursion_pending();
      continue;
    }
    if (walk->is_regular_file()) {
      // Works on the path's text without resolving links, so a file reached through a linked
      // folder keeps its place below from.
      files.push_back(walk->path().lexically_relative(from));
    }
  }
  return files;
}

// Binary mode keeps line ends as they are in the file on platforms that would translate them.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Closing before the test matters: buffered text may reach the disk only then, and a failure there
// shows in good(). A file that could not be opened also gives false.
bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out.good();
}

// `text` as HTML text or an attribute value in quotes.
std::string EscapedHtml(std::string_view text) {
  // Each character is replaced once, so "a<b" becomes "a&lt;b", and text that is already escaped
  // gets escaped again. The single quote is left alone, so an attribute value must stand in double
  // quotes.
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The name of the site's folder, as HTML text: the index page's title.
std::string SiteName(const fs::path& from) {
  std::error_code ignored;
  // Making the path absolute gives "." a name. Normalizing may leave a trailing slash, as in
  // "/srv/site/", whose file name is empty; its parent path then yields "site". The root folder
  // has no name at all and falls back to "Index".
  fs::path path = fs::absolute(from, ignored).lexically_normal();
  if (path.filename().empty()) path = path.parent_path();
  const std::string name = EscapedHtml(path.filename().string());
  return name.empty() ? "Index" : name;
}

// The title goes in as it is, so the caller must pass HTML that is already escaped; lang is
// escaped here. An empty lang leaves the attribute out.
std::string HeaderTemplate(const std::string& title, const SharedHead& head,
                           const std::vector<std::string>& stylesheets) {
  const std::string lang = head.Lang();
  std::string text =
      "<!DOCTYPE html>\n<html" +
      (lang.empty() ? std::string() : " lang=\"" + EscapedHtml(lang) + "\"") +
      ">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<title>" +
      title + "</title>\n";
  for (const std::string& sheet : stylesheets) {
    text += "<link rel=\"stylesheet\" href=\"###root###";
    publish::AppendPercentEncodedPath(text, sheet);
    text += "\">\n";
  }
  return text + "</head>\n<body>\n";
}

// Removes what a failed move made: the folder if it made it, else what it
// put in the folder, which was empty.
class MadeSoFar {
 public:
  // Pass made_folder as false only for a folder that was empty at this point: the destructor then
  // deletes everything found in it.
  MadeSoFar(fs::path folder, bool made_folder)
      : folder_(std::move(folder)), made_folder_(made_folder) {}
  ~MadeSoFar() {
    if (kept_) return;
    // Errors are dropped because a destructor has no result to return them in; the caller already
    // gets the failure that led here.
    std::error_code ignored;
    if (made_folder_) {
      fs::remove_all(folder_, ignored);
      return;
    }
    for (const fs::directory_entry& entry :
         fs::directory_iterator(folder_, ignored)) {
      fs::remove_all(entry.path(), ignored);
    }
  }
  // Belongs after the last step that can fail, since a return without it removes the new site.
  void Keep() { kept_ = true; }

 private:
  const fs::path folder_;
  const bool made_folder_;
  bool kept_ = false;
};

Moved Failure(const std::string& what, const fs::path& path,
              const std::error_code& error) {
  return {Moved::End::kFailed,
          "cannot " + what + " " + path.string() + ": " + error.message()};
}

}  // namespace

Moved MoveSiteIn(const std::string& folder_name, const std::string& from_name) {
  const fs::path folder(folder_name);
  const fs::path from(from_name);
  std::error_code error;
  if (!fs::is_directory(from, error)) {
    // A path that exists but is no folder gives false without an error, so one is supplied for the
    // message.
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return Failure("read the site in", from, error);
  }
  const std::vector<fs::path> files = FilesOf(from, error);
  if (error) return Failure("read the site in", from, error);
  Moved moved;
  for (const fs::path& file : files) {
    (IsPage(file) ? moved.pages : moved.files) += 1;
  }
  if (moved.pages == 0) return {Moved::End::kNoPage};

  const bool exists = fs::exists(folder, error);
  if (exists && !fs::is_empty(folder, error)) {
    // is_empty also gives false when it fails, so the error is looked at first to tell an
    // unreadable folder from one with content.
    if (error) return Failure("read", folder, error);
    return {Moved::End::kNotEmpty};
  }
  if (!exists && !fs::create_directories(folder, error)) {
    return Failure("create", folder, error);
  }
  MadeSoFar made(folder, !exists);

  const fs::path input = folder / "input";
  SharedHead head;
  // The site's home page becomes the top of the generated index page, which
  // takes its place: what its body holds goes before the index's lists.
  std::string index_before;
  for (const fs::path& file : files) {
    // The whole relative path is compared, so only the page at the top of the site matches; one of
    // that name in a subfolder is copied like other pages.
    if (file == site::kIndexPage) {
      const std::string text = ReadFile(from / file);
      head.AddPage(site::kIndexPage, text);
      const std::optional<std::string_view> body = site::FindBody(text);
      // Without a body the whole text is used. It is copied because the view points into text,
      // which ends with this block. The line end added below keeps whatever follows on a line of
      // its own.
      index_before = std::string(body ? *body : std::string_view(text));
      if (!index_before.empty() && index_before.back() != '\n') {
        index_before += '\n';
      }
      moved.home_page = true;
      // The first count included this page, but it is not copied as one. A site with nothing but a
      // home page ends with pages at 0 and home_page set.
      --moved.pages;
      continue;
    }
    const fs::path to = input / file;
    // A false result alone is no failure: it also means the folder was already there, as for the
    // second file in it.
    if (!fs::create_directories(to.parent_path(), error) && error) {
      return Failure("create", to.parent_path(), error);
    }
    if (!fs::copy_file(from / file, to, error))
      return Failure("copy", to, error);
    // Carries over the original's modification time, which copy_file does not do.
    fs::last_write_time(to, fs::last_write_time(from / file, error), error);
    if (error) return Failure("copy", to, error);
    if (IsPage(file)) {
      // The generic form has "/" between folders on every platform.
      head.AddPage(file.generic_string(), ReadFile(from / file));
    }
  }
  moved.stylesheets = head.Stylesheets();

  const fs::path templates = folder / "templates";
  fs::create_directories(templates, error);
  if (error) return Failure("create", templates, error);
  const std::string title = SiteName(from);
  // The header leaves body and html open and the footer closes them, so the two must stay in step.
  // Without a home page the index opens with the site's name as its heading; a home page with an
  // empty body gives no heading.
  const std::pair<const char*, std::string> written[] = {
      {site::kHeaderTemplate, HeaderTemplate(title, head, moved.stylesheets)},
      {site::kArticleTemplate, ""},
      {site::kFooterTemplate, "</body>\n</html>\n"},
      {site::kIndexBeforeTemplate,
       moved.home_page ? index_before : "<h1>" + title + "</h1>\n"},
      {site::kIndexAfterTemplate, ""},
  };
  for (const auto& [name, text] : written) {
    if (!WriteFile(templates / name, text)) {
      return Failure("write", templates / name,
                     std::make_error_code(std::errc::io_error));
    }
  }
  // Only the layout is set, the site keys being commented out. "folders" suits the copy made
  // above, in which files keep their subfolders.
  const fs::path settings = folder / site::kSettingsFileName;
  if (!WriteFile(
          settings,
          "# The site's settings; every key is in the user guide.\n"
          "\n[build]\nlayout = \"folders\"  # output/ mirrors input/\n"
          "\n# [site]\n# url = \"https://example.org/\"  # where output/ "
          "is published\n# title = \"\"\n")) {
    return Failure("write", settings,
                   std::make_error_code(std::errc::io_error));
  }
  made.Keep();
  return moved;
}

}  // namespace moving_in
