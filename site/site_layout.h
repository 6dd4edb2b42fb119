#ifndef TARNWELL_SITE_SITE_LAYOUT_H_
#define TARNWELL_SITE_SITE_LAYOUT_H_

// Every fixed name of a site's folder, in one place. Paths are as the
// builder joins them, relative to the site folder (the working directory).

namespace site {

// The source pages, one folder per category.
inline constexpr char kInputDir[] = "./input/";
// The five templates, named below.
inline constexpr char kTemplatesDir[] = "./templates/";
// What the build writes: the site as it is published.
inline constexpr char kOutputDir[] = "./output/";
// Files published to output/ as they are.
inline constexpr char kStaticDir[] = "./static/";

// The page register: what earlier builds generated.
inline constexpr char kRegisterFile[] = "./data.txt";
// The list of what earlier builds published from static/.
inline constexpr char kPublishedFile[] = "./published.txt";
// The site's settings, and that file's name as messages show it.
inline constexpr char kSettingsFileName[] = "tarnwell.toml";
inline constexpr char kSettingsFile[] = "./tarnwell.toml";

// The mark in a template for the way from the page up to the top of
// output/, in the folders layout.
inline constexpr char kRootMarker[] = "###root###";

// The templates.
inline constexpr char kHeaderTemplate[] = "header.html";
inline constexpr char kArticleTemplate[] = "article.html";
inline constexpr char kFooterTemplate[] = "footer.html";
// The index page's own, before and after its lists.
inline constexpr char kIndexBeforeTemplate[] = "index-b4.html";
inline constexpr char kIndexAfterTemplate[] = "index-after.html";

// Which files of a category folder are pages ("*.htm?": .htm and .html,
// letter case ignored; syntax: listing.h).
inline constexpr char kPagePattern[] = "*.htm?";
// The index page's name in output/; a source page of this name is replaced
// by it.
inline constexpr char kIndexPage[] = "index.html";
// The files the settings ask the build to write beside the index page.
inline constexpr char kSitemapName[] = "sitemap.xml";
inline constexpr char kFeedName[] = "feed.xml";

}  // namespace site

#endif  // TARNWELL_SITE_SITE_LAYOUT_H_
