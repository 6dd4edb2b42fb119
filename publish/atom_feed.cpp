/*
 * Picks the most recently modified pages and writes pages out as one Atom document. Candidates go
 * through NewestPages::Offer one at a time, and the list it keeps has the form ComposeFeed takes
 * as entries. Text from pages and settings passes through AppendXmlEscaped before it joins the
 * output.
 */
#include "publish/atom_feed.h"

#include <algorithm>
#include <string>

#include "publish/page_text.h"
#include "publish/xml_text.h"

namespace publish {
namespace {

void AppendElement(std::string& out, const char* name, std::string_view text) {
  out.append("<").append(name).append(">");
  AppendXmlEscaped(out, text);
  out.append("</").append(name).append(">\n");
}

}  // namespace

void NewestPages::Offer(const PublishedPage& page) {
  // A page as old as the last one kept is turned away, since it was offered later. The count of 0
  // is tested first because back() needs an element.
  if (pages_.size() == count_ &&
      (count_ == 0 || page.source_time <= pages_.back().source_time)) {
    return;
  }
  // After the pages of the same time: they were offered first.
  const auto place = std::upper_bound(
      pages_.begin(), pages_.end(), page,
      [](const PublishedPage& a, const PublishedPage& b) {
        // Greater-than keeps the list descending: among times 9, 7 and 5, a new 7 goes in before
        // the 5.
        return a.source_time > b.source_time;
      });
  pages_.insert(place, page);
  if (pages_.size() > count_) pages_.pop_back();
}

std::string ComposeFeed(const SiteSettings& settings,
                        const std::string& folder_name,
                        const std::vector<PublishedPage>& entries,
                        std::int64_t empty_time, const std::string& feed_name) {
  const std::string title =
      !settings.title.empty() ? settings.title : ToUtf8(folder_name, "");
  const std::string& author =
      !settings.author.empty() ? settings.author : title;
  std::int64_t updated = entries.empty() ? empty_time : entries[0].source_time;
  // The entries may come in another order than by time, so all are compared.
  for (const PublishedPage& page : entries) {
    updated = std::max(updated, page.source_time);
  }

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  out += kFeedMark;
  out += '\n';
  AppendElement(out, "title", title);
  AppendElement(out, "id", settings.url);
  out += "<link rel=\"self\" type=\"application/atom+xml\" href=\"";
  AppendXmlEscaped(out, settings.url + feed_name);
  out += "\"/>\n<link rel=\"alternate\" type=\"text/html\" href=\"";
  AppendXmlEscaped(out, settings.url);
  out += "\"/>\n";
  AppendElement(out, "updated", W3cDateTime(updated));
  out += "<author>\n";
  AppendElement(out, "name", author);
  out += "</author>\n";
  for (const PublishedPage& page : entries) {
    // The address is both link and id, so a renamed page counts as a new entry.
    std::string address = settings.url;
    AppendPercentEncodedPath(address, page.name);
    // The type says the text is HTML: once a reader undoes the XML escaping, it still interprets
    // entities and tags in the title.
    out += "<entry>\n<title type=\"html\">";
    AppendXmlEscaped(out, ToUtf8(page.title, page.charset));
    out += "</title>\n<link rel=\"alternate\" type=\"text/html\" href=\"";
    AppendXmlEscaped(out, address);
    out += "\"/>\n";
    AppendElement(out, "id", address);
    AppendElement(out, "updated", W3cDateTime(page.source_time));
    out += "<category term=\"";
    AppendXmlEscaped(out, ToUtf8(page.category, ""));
    out += "\"/>\n</entry>\n";
  }
  out += "</feed>\n";
  return out;
}

}  // namespace publish
