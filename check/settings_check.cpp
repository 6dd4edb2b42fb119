/*
 * Turns the settings file into two things: findings about the file itself, and a PublishedFiles
 * record that later checks consult. CheckSettings leaves early when the file is missing,
 * unreadable or has problems, so the record then keeps its defaults apart from the reason there is
 * no feed. CheckFeedLinks needs that record, and puts the reason at the end of its own findings.
 */
#include "check/settings_check.h"

#include <algorithm>
#include <cerrno>

#include "check/finding_kinds.h"
#include "check/link_target.h"
#include "publish/site_settings.h"
#include "site/error.h"
#include "site/file_facts.h"
#include "site/file_system.h"
#include "site/site_layout.h"

namespace check {

PublishedFiles CheckSettings(site::FileSystem& fs,
                             std::vector<Finding>& findings) {
  PublishedFiles published;
  const std::string shown = site::kSettingsFileName;
  const site::FileFacts facts = fs.GetFileFacts(site::kSettingsFile);
  // Only ENOENT counts as having no settings, which is no finding. With another error the code
  // goes on to the read, where a site::Error becomes a finding.
  if (facts.kind == site::FileFacts::Kind::kMissing && facts.error == ENOENT) {
    published.no_feed_reason = "the site has no " + shown;
    return published;
  }
  std::string text;
  try {
    text = fs.ReadFileBytes(site::kSettingsFile);
  } catch (const site::Error& error) {
    // The build stops on it; the rest of the site can still be checked.
    findings.push_back(
        {shown, 0, "settings", "cannot be read: " + site::ErrorLine(error)});
    published.no_feed_reason = shown + " cannot be read";
    return published;
  }
  const publish::ParsedSettings parsed = publish::ParseSiteSettings(text);
  for (const publish::SettingsProblem& problem : parsed.problems) {
    findings.push_back({shown, problem.line, "settings",
                        problem.key.empty()
                            ? problem.message
                            : problem.key + ": " + problem.message});
  }
  // Leaves before any setting is copied, so values parsed from a file with problems are not used.
  if (!parsed.problems.empty()) {
    published.no_feed_reason = "the build stops at the errors in " + shown;
    return published;
  }
  published.layout = parsed.settings.layout;
  published.https = parsed.settings.url.starts_with("https://");
  published.external = parsed.settings.external_check;
  // An unknown kind gives a finding at its own line but does not stop the rest of the settings
  // from taking effect.
  for (const auto& [kind, line] : parsed.settings.check_skip) {
    if (std::find(std::begin(kSkippableKinds), std::end(kSkippableKinds),
                  kind) != std::end(kSkippableKinds)) {
      published.skipped.push_back(kind);
      continue;
    }
    std::string kinds;
    for (const std::string_view known : kSkippableKinds) {
      if (!kinds.empty()) kinds += ", ";
      kinds += known;
    }
    findings.push_back({shown, line, "settings",
                        "check.skip: no finding is of the kind \"" + kind +
                            "\"; the kinds are " + kinds});
  }
  // Finds the first slash after the host and keeps what follows it. With "https" the "://" is at
  // 5, so the search starts at 8; after a host of 11 characters the slash is at 19 and the path
  // starts at 20. Without that slash, url_path stays empty.
  if (const std::size_t scheme = parsed.settings.url.find("://");
      scheme != std::string::npos) {
    const std::size_t slash = parsed.settings.url.find('/', scheme + 3);
    if (slash != std::string::npos) {
      published.url_path = parsed.settings.url.substr(slash + 1);
    }
  }
  published.sitemap = parsed.settings.WritesSitemap();
  published.feed = parsed.settings.WritesFeed();
  // Set even when there is a feed; CheckFeedLinks then returns before reading it.
  published.no_feed_reason = parsed.settings.url.empty()
                                 ? shown + " sets no site.url"
                                 : shown + " sets feed.entries = 0";
  return published;
}

void CheckFeedLinks(const std::string& shown_path,
                    const std::vector<HtmlItem>& links,
                    const PublishedFiles& published,
                    std::vector<Finding>& findings) {
  if (published.feed) return;
  for (const HtmlItem& link : links) {
    const LinkTarget target = ResolveLink(link.value, "");
    // Both tests are needed: the link must resolve to a path, and that path must be the feed's
    // name.
    if (target.kind != LinkKind::kPath || target.path != site::kFeedName) {
      continue;
    }
    findings.push_back(
        {shown_path, link.line, "feed",
         "links " + std::string(site::kFeedName) +
             ", which the build does not write: " + published.no_feed_reason});
  }
}

}  // namespace check
