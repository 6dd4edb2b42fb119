#include "publish/sitemap.h"

#include <utility>

namespace publish {
namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

}  // namespace

SitemapComposer::SitemapComposer(const std::string& site_url, Sink sink)
    : sink_(std::move(sink)), opening_("<url><loc>") {
  AppendXmlEscaped(opening_, site_url);
  text_.reserve(kPieceSize + 1024);
  text_ = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
          kSitemapMark +
          "\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
}

void SitemapComposer::AddPage(std::string_view name, std::int64_t time) {
  // A line ends the same way for every page of the same second, as most
  // pages of one build are.
  const std::string& time_text = times_.Of(time);
  if (time_text != closing_time_) {
    closing_time_ = time_text;
    closing_ = "</loc><lastmod>" + time_text + "</lastmod></url>\n";
  }
  text_ += opening_;
  AppendPercentEncodedPath(text_, name);
  text_ += closing_;
  if (text_.size() >= kPieceSize) {
    sink_(text_);
    text_.clear();
  }
}

void SitemapComposer::Finish() {
  text_ += "</urlset>\n";
  sink_(text_);
  text_.clear();
}

}  // namespace publish
