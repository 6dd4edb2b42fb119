#include "publish/sitemap.h"

#include "publish/xml_text.h"

namespace publish {
namespace {

void AppendUrl(std::string& out, const std::string& site_url,
               const std::string& name, std::int64_t time) {
  out += "<url><loc>";
  AppendXmlEscaped(out, site_url);
  out += PercentEncoded(name);
  out += "</loc><lastmod>";
  out += W3cDateTime(time);
  out += "</lastmod></url>\n";
}

}  // namespace

std::string ComposeSitemap(const std::string& site_url, std::int64_t index_time,
                           const std::vector<PublishedPage>& pages) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  out.reserve(out.size() + (pages.size() + 1) * (site_url.size() + 80));
  AppendUrl(out, site_url, "index.html", index_time);
  for (const PublishedPage& page : pages) {
    AppendUrl(out, site_url, page.name, page.output_time);
  }
  out += "</urlset>\n";
  return out;
}

}  // namespace publish
