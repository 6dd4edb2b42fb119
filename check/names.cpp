#include "check/names.h"

#include "site/site_layout.h"

namespace check {
namespace {

bool HasLineBreak(std::string_view name) {
  return name.find_first_of("\r\n") != std::string_view::npos;
}

// The characters that break a link written without escaping: a space ends
// the URL for many tools, a quote ends the attribute, "#" starts the
// fragment, "?" the query, and "%" starts an escape.
constexpr std::string_view kNeedsEscaping = " \"#?%";

std::string Shown(char c) {
  return c == ' ' ? std::string("space") : "\"" + std::string(1, c) + "\"";
}

}  // namespace

std::vector<std::string> PageNameProblems(std::string_view name) {
  std::vector<std::string> problems;
  if (name == site::kIndexPage) {
    problems.push_back(
        "a page named index.html is replaced by the generated index page");
  }
  if (name.find('=') != std::string_view::npos) {
    problems.push_back(
        "\"=\" in the page name: the register cannot hold it, so the page "
        "never appears on the index");
  }
  if (HasLineBreak(name)) {
    problems.push_back(
        "line break in the page name: the register cannot hold it, so the "
        "page never appears on the index");
  }
  std::string found;
  for (const char c : kNeedsEscaping) {
    if (name.find(c) == std::string_view::npos) continue;
    if (!found.empty()) found += ", ";
    found += Shown(c);
  }
  if (!found.empty()) {
    problems.push_back(found +
                       " in the page name: the index links to the name "
                       "without URL escaping, so its link breaks");
  }
  return problems;
}

std::vector<std::string> CategoryNameProblems(std::string_view name) {
  std::vector<std::string> problems;
  if (const std::size_t hash = name.find('#'); hash != std::string_view::npos) {
    problems.push_back("\"#\" in the category name: the index lists its pages "
                       "under \"" +
                       std::string(name.substr(0, hash)) +
                       "\", with titles that begin \"" +
                       std::string(name.substr(hash + 1)) + "#\"");
  }
  // The index splits at the first "#" first; an "=" after it is part of
  // the titles.
  if (const std::size_t equals = name.find('=');
      equals != std::string_view::npos && equals < name.find('#')) {
    problems.push_back(
        "\"=\" in the category name: the index gives each of its pages a "
        "heading of its own, \"" +
        std::string(name.substr(0, equals)) + "\"");
  }
  if (HasLineBreak(name)) {
    problems.push_back(
        "line break in the category name: the register cannot hold it, so "
        "its pages drop off the index after the next build");
  }
  return problems;
}

}  // namespace check
