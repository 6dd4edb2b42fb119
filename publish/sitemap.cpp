#include "publish/sitemap.h"

#include <string_view>

#include "publish/xml_text.h"

namespace publish {
namespace {

// `site_url` comes escaped: it is the same for every page.
void AppendUrl(std::string& out, const std::string& site_url,
               std::string_view name, const std::string& time) {
  out += "<url><loc>";
  out += site_url;
  AppendPercentEncoded(out, name);
  out += "</loc><lastmod>";
  out += time;
  out += "</lastmod></url>\n";
}

}  // namespace

std::string ComposeSitemap(const std::string& site_url, std::int64_t index_time,
                           const std::vector<PublishedPage>& pages) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  out.reserve(out.size() + (pages.size() + 1) * (site_url.size() + 80));
  std::string escaped_url;
  AppendXmlEscaped(escaped_url, site_url);
  W3cDateTimes times;
  AppendUrl(out, escaped_url, "index.html", times.Of(index_time));
  for (const PublishedPage& page : pages) {
    AppendUrl(out, escaped_url, page.name, times.Of(page.output_time));
  }
  out += "</urlset>\n";
  return out;
}

}  // namespace publish
